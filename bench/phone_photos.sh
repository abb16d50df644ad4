# Sourced by the benchmarks that time phone-sized photos: writes P/p01.jpg
# .. P/p16.jpg, 4000x3000 JPEGs of quality 90 made from the samples with
# ImageMagick, each turned a little and with sensor-like noise.
# Usage: make_phone_photos ROOT P   (ROOT: the checkout, for samples/)
make_phone_photos() {
  local root=$1 out=$2 n
  local samples=(chelsea.png coffee.png astronaut.png)
  mkdir -p "$out"
  for n in $(seq -w 1 16); do
    convert "$root/samples/${samples[$((10#$n % 3))]}" -rotate $((10#$n * 7)) -resize '4000x3000!' \
      -attenuate 0.3 +noise Gaussian -quality 90 "$out/p$n.jpg"
  done
}
