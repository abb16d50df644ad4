# Sourced by the set-up scripts: makes sure Debian packages are installed.
# As root it installs what is missing with apt-get; otherwise it prints the
# one sudo line that is needed and stops.

# Everything the build needs.
build_packages="cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev libsdl2-image-dev libexif-dev libimagequant-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libheif-dev libticalcs-dev libticables-dev libtifiles-dev libusb-1.0-0-dev"
# What the tests use besides: GoogleTest, the peer readers and writers
# (djpeg for the capture's CPU benchmark), a
# real X server with real key events (and a window manager for the window
# soak), valgrind, clang's fuzzer runtime, and dpkg-shlibdeps (which needs
# file) for the Debian package.
test_packages="libgtest-dev libbenchmark-dev time python3 python3-pil imagemagick netpbm
  xvfb xdotool x11-apps x11-utils openbox valgrind clang libclang-rt-14-dev util-linux dpkg-dev file
  libheif-examples libvips-tools libjpeg-turbo-progs"
# The page: emscripten builds the core to WebAssembly; node and npm (the
# nodejs package, or NodeSource's, which brings its own npm) install the
# browser driver and libheif's decoder; the tests run Debian's browsers.
web_packages="emscripten nodejs chromium firefox-esr python3"

ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Missing Debian packages. Install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
  fi
}
