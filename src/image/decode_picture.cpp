// The picture loader: the file read whole (within a size limit), the header
// checked, the one matching SDL2_image loader, then the decoder's surface
// laid over white, reduced to fit, given its colours and turned upright.
#include "image/decode_picture.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <SDL.h>
#include <SDL_image.h>

#include "image/decode_parts.h"

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The file's bytes with one range left out, as an SDL data source.
struct SplicedBytes {
    // The bytes and the cut range belong to the caller of decode. The range must lie inside the
    // file, or length() would wrap below zero and the reads would run past the end.
    const std::uint8_t* data;
    std::size_t size;   // of the whole file
    std::size_t cut_at; // the range left out
    std::size_t cut_size;
    // Counts as if the cut range did not exist, so it runs from 0 to length() and is turned into a
    // file offset only in spliced_read.
    std::size_t position = 0; // in the spliced view
    std::size_t length() const { return size - cut_size; }
};

// decode stores the address of its SplicedBytes in data1 before the first callback can run.
SplicedBytes& spliced(SDL_RWops* rw) { return *static_cast<SplicedBytes*>(rw->hidden.unknown.data1); }

Sint64 SDLCALL spliced_size(SDL_RWops* rw) { return static_cast<Sint64>(spliced(rw).length()); }

// Moves within the spliced view. The end itself is a valid position, from which reads give 0
// items; beyond it or before 0, SDL_SetError returns -1 and the position stays as it was.
Sint64 SDLCALL spliced_seek(SDL_RWops* rw, Sint64 offset, int whence) {
    SplicedBytes& b = spliced(rw);
    const Sint64 base = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? static_cast<Sint64>(b.position)
                                                : static_cast<Sint64>(b.length());
    const Sint64 target = base + offset;
    if (target < 0 || target > static_cast<Sint64>(b.length())) return SDL_SetError("seek out of range");
    b.position = static_cast<std::size_t>(target);
    return target;
}

size_t SDLCALL spliced_read(SDL_RWops* rw, void* out, size_t item, size_t items) {
    SplicedBytes& b = spliced(rw);
    if (item == 0 || items == 0) return 0;
    // SDL counts in items, so only whole ones are copied: at position 4 of 10 bytes, items of 4
    // give 6 / 4 = 1 item, and the last 2 bytes stay unread.
    const std::size_t wanted = std::min(items, (b.length() - b.position) / item) * item;
    auto* to = static_cast<std::uint8_t*>(out);
    // At most two runs, one on each side of the cut. With cut_at 33, cut_size 100 and position 30,
    // a read of 8 bytes copies 3 from offset 30, then 5 from offset 133.
    for (std::size_t done = 0; done < wanted;) {
        const std::size_t at = b.position < b.cut_at ? b.position : b.position + b.cut_size;
        const std::size_t run =
            b.position < b.cut_at ? std::min(wanted - done, b.cut_at - b.position) : wanted - done;
        std::memcpy(to + done, b.data + at, run);
        done += run;
        b.position += run;
    }
    return wanted / item;
}

// The source is read-only: zero items written is how SDL learns that a write failed.
size_t SDLCALL spliced_write(SDL_RWops*, const void*, size_t, size_t) { return 0; }

// Frees only the SDL_RWops. The SplicedBytes is a local of decode and the file's bytes have their
// own owner.
int SDLCALL spliced_close(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

// Only the loader of the format found: IMG_Load would try every format
// SDL2_image has, its least used decoders included.
SDL_Surface* decode(PictureFormat format, const std::uint8_t* data, std::size_t size,
                    const HeaderFacts& facts) {
    // Lives in this frame because rw keeps a pointer to it; rw is closed before the function
    // returns, so the pointer never outlives it.
    SplicedBytes without_profile{data, size, facts.png_iccp_at, facts.png_iccp_size};
    SDL_RWops* rw;
    // An iCCP chunk is dropped from the view whole, so the PNG decoder reads a file that seems
    // never to have had one. Everything else is read straight from memory.
    if (format == PictureFormat::png && facts.png_iccp_size != 0) {
        rw = SDL_AllocRW();
        if (rw == nullptr) return nullptr;
        rw->size = spliced_size;
        rw->seek = spliced_seek;
        rw->read = spliced_read;
        rw->write = spliced_write;
        rw->close = spliced_close;
        rw->type = SDL_RWOPS_UNKNOWN;
        rw->hidden.unknown.data1 = &without_profile;
    } else {
        rw = SDL_RWFromConstMem(data, static_cast<int>(size));
        if (rw == nullptr) return nullptr;
    }
    SDL_Surface* surface = nullptr;
    switch (format) {
    case PictureFormat::png: surface = IMG_LoadPNG_RW(rw); break;
    case PictureFormat::jpeg: surface = IMG_LoadJPG_RW(rw); break;
    case PictureFormat::gif: surface = IMG_LoadGIF_RW(rw); break; // the first image
    case PictureFormat::bmp: surface = IMG_LoadBMP_RW(rw); break;
    case PictureFormat::webp: surface = IMG_LoadWEBP_RW(rw); break;
    case PictureFormat::other: break;
    }
    // The IMG_Load..._RW functions leave the source open, so it is closed here whether or not a
    // surface came back.
    SDL_RWclose(rw);
    return surface;
}

// Over white, the calculator's empty screen.
inline std::uint8_t over_white(std::uint8_t c, std::uint8_t a) {
    // The weighted mean of c and 255, with 127 added to round to nearest. Alpha 255 gives c back
    // and alpha 0 gives 255; c = 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177.
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

// The rows of a decoded surface as opaque RGBA, transparency laid over white.
class SurfaceRows {
  public:
    // Picks one Kind for the whole surface, so that row() decides once a row and not once a pixel.
    // The surface is borrowed and must outlive this object. The order of the tests matters: the
    // grey and alpha pairs must be caught before their RGB565 label is believed.
    SurfaceRows(const SDL_Surface* s, PictureFormat format, const HeaderFacts& facts) : s_(s) {
        const SDL_PixelFormat* f = s->format;
        Uint32 key = 0;
        // SDL_GetColorKey returns 0 only when a key is set. This has to come before set_palette,
        // which whitens the key's entry.
        has_key_ = SDL_GetColorKey(const_cast<SDL_Surface*>(s), &key) == 0;
        key_ = key;
        if (f->BytesPerPixel == 1 && f->palette != nullptr) {
            kind_ = Kind::indexed;
            set_palette(*f->palette, format, facts);
            return;
        }
        // SDL2_image 2.6 gives a grey PNG with a tRNS colour as libpng's grey
        // and alpha byte pairs, labelled RGB565.
        if (format == PictureFormat::png && facts.png_colour_type == 0 && f->BytesPerPixel == 2) {
            kind_ = Kind::grey_alpha;
            // The alpha byte of each pair already carries the transparency, so a key would be
            // compared with a mislabelled pixel.
            has_key_ = false;
            return;
        }
        if (format == PictureFormat::png && facts.png_colour_type == 2) {
            // SDL2_image takes a 16-bit tRNS colour's low bytes but keeps the
            // samples' high bytes; the key is taken from the file instead.
            has_key_ = facts.png_has_trns;
            rgb_key_ = true;
            // A 16-bit colour of 0x12FF is compared as 0x12, the byte the samples keep; at lower
            // depths the value is already in the low byte.
            for (int k = 0; k < 3; ++k)
                key_rgb_[k] = static_cast<std::uint8_t>(facts.png_bit_depth == 16 ? facts.png_trns[k] >> 8
                                                                                  : facts.png_trns[k] & 0xFF);
        }
        // Each channel fills a whole byte, so it can be picked out by its offset: a mask of 0xFF00
        // with shift 8 is byte 1 of the pixel. Padding bytes are simply not read.
        if ((f->BytesPerPixel == 3 || f->BytesPerPixel == 4) && byte_channel(f->Rmask, f->Rshift) &&
            byte_channel(f->Gmask, f->Gshift) && byte_channel(f->Bmask, f->Bshift) &&
            (f->Amask == 0 || byte_channel(f->Amask, f->Ashift))) {
            kind_ = Kind::bytes;
            offset_[0] = f->Rshift / 8;
            offset_[1] = f->Gshift / 8;
            offset_[2] = f->Bshift / 8;
            // -1 marks a surface without alpha; row() then takes every pixel as opaque.
            offset_[3] = f->Amask == 0 ? -1 : f->Ashift / 8;
            return;
        }
        // Whatever is left, such as channels of 5 or 6 bits, goes through SDL_GetRGBA pixel by
        // pixel.
        kind_ = Kind::generic;
    }

    bool indexed() const { return kind_ == Kind::indexed; }
    // The palette of an indexed surface as 6-bit levels.
    void dac_palette(Palette& out) const {
        // 768 is 256 entries of three components; the shift takes 255 to 63. The indices need no
        // change, since the entries keep their places.
        for (std::size_t i = 0; i < 768; ++i) out[i] = static_cast<std::uint8_t>(rgb_[i] >> 2);
    }
    // The start of stored row y, which row() uses for the other kinds too. Rows are pitch bytes
    // apart, and the pitch may be more than the width needs.
    const std::uint8_t* indices(std::uint32_t y) const {
        return static_cast<const std::uint8_t*>(s_->pixels) +
               std::size_t{y} * static_cast<std::size_t>(s_->pitch);
    }

    // Writes 4 * w bytes to `out`, with alpha 255 in every pixel, which is what AreaReducer and
    // choose_colours expect.
    void row(std::uint32_t y, std::uint8_t* out) const {
        const std::uint8_t* p = indices(y);
        const std::uint32_t w = static_cast<std::uint32_t>(s_->w);
        switch (kind_) {
        case Kind::indexed:
            for (std::uint32_t x = 0; x < w; ++x, out += 4) {
                const std::uint8_t* c = &rgb_[3 * std::size_t{p[x]}];
                out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = 255;
            }
            break;
        case Kind::grey_alpha:
            for (std::uint32_t x = 0; x < w; ++x, p += 2, out += 4) {
                out[0] = out[1] = out[2] = over_white(p[0], p[1]);
                out[3] = 255;
            }
            break;
        case Kind::bytes: {
            const int step = s_->format->BytesPerPixel;
            // With no key and no alpha there is nothing to blend or compare, so the bytes are
            // copied without going through put().
            if (!has_key_ && offset_[3] < 0) { // opaque, as every JPEG is
                const int r = offset_[0], g = offset_[1], b = offset_[2];
                for (std::uint32_t x = 0; x < w; ++x, p += step, out += 4)
                    out[0] = p[r], out[1] = p[g], out[2] = p[b], out[3] = 255;
                break;
            }
            for (std::uint32_t x = 0; x < w; ++x, p += step, out += 4) {
                const std::uint8_t a = offset_[3] < 0 ? 255 : p[offset_[3]];
                const std::uint8_t r = p[offset_[0]], g = p[offset_[1]], b = p[offset_[2]];
                put(out, r, g, b, a, p, step);
            }
            break;
        }
        case Kind::generic: {
            const SDL_PixelFormat* f = s_->format;
            const int step = f->BytesPerPixel;
            for (std::uint32_t x = 0; x < w; ++x, p += step, out += 4) {
                // Built byte by byte, so the pixel needs no alignment and a 3-byte pixel at the
                // end of a row is not read past.
                const Uint32 pixel = raw(p, step);
                Uint8 r, g, b, a;
                SDL_GetRGBA(pixel, f, &r, &g, &b, &a);
                put(out, r, g, b, a, p, step);
            }
            break;
        }
        }
    }

  private:
    enum class Kind { indexed, grey_alpha, bytes, generic };

    // One pixel over white: the tRNS colour is white, alpha blends.
    void put(std::uint8_t* out, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
             const std::uint8_t* p, int step) const {
        // A match counts as fully transparent, whatever the pixel's own alpha is.
        if (has_key_ && is_key(r, g, b, p, step)) {
            out[0] = out[1] = out[2] = 255;
        } else {
            out[0] = over_white(r, a), out[1] = over_white(g, a), out[2] = over_white(b, a);
        }
        out[3] = 255;
    }

    // A blue mask of 0x1F with shift 0 fails here although its shift is a multiple of 8, because
    // the channel has only 5 bits.
    static bool byte_channel(Uint32 mask, Uint8 shift) { return shift % 8 == 0 && mask == (0xFFu << shift); }
    // The lowest byte comes first: 0x34, 0x12 gives 0x1234, which is how SDL's masks see the pixel
    // on a little-endian machine.
    static Uint32 raw(const std::uint8_t* p, int n) {
        Uint32 v = 0;
        for (int i = 0; i < n; ++i) v |= Uint32{p[i]} << (8 * i);
        return v;
    }
    bool is_key(std::uint8_t r, std::uint8_t g, std::uint8_t b, const std::uint8_t* p, int step) const {
        if (rgb_key_) return r == key_rgb_[0] && g == key_rgb_[1] && b == key_rgb_[2];
        const SDL_PixelFormat* f = s_->format;
        // Alpha and padding bits are left out of the comparison, so a key of 0x00FFFFFF still
        // matches the pixel 0xFFFFFFFF.
        const Uint32 colour = f->Rmask | f->Gmask | f->Bmask;
        return (raw(p, step) & colour) == (key_ & colour);
    }

    // The file's own palette in its own order, each entry over white by its
    // alpha; the transparent index white; entries the file does not define
    // black (the GIF decoder leaves them white).
    void set_palette(const SDL_Palette& palette, PictureFormat format, const HeaderFacts& facts) {
        rgb_.fill(0);
        int defined = std::min(palette.ncolors, 256);
        // For a GIF the surface's palette can be longer than the file's table: with a table of 4
        // entries, 4 to 255 stay black from the fill above.
        if (format == PictureFormat::gif) defined = std::min(defined, facts.gif_table_entries);
        for (int i = 0; i < defined; ++i) {
            const SDL_Color& c = palette.colors[i];
            rgb_[3 * i] = over_white(c.r, c.a);
            rgb_[3 * i + 1] = over_white(c.g, c.a);
            rgb_[3 * i + 2] = over_white(c.b, c.a);
        }
        // Done last, so that the key's entry turns white even where the loop gave it a colour or
        // never reached it. Key 5 sets rgb_[15] to rgb_[17].
        if (has_key_ && key_ < 256) std::fill_n(&rgb_[3 * key_], 3, std::uint8_t{255});
    }

    const SDL_Surface* s_;
    Kind kind_ = Kind::generic;
    bool has_key_ = false;
    // A raw pixel value, or the palette index on an indexed surface; it means something only while
    // has_key_ is true.
    Uint32 key_ = 0;
    // When set, is_key compares 8-bit components with key_rgb_ and ignores key_.
    bool rgb_key_ = false;
    std::uint8_t key_rgb_[3] = {0, 0, 0};
    // Byte offsets of R, G, B and A within a pixel, used by Kind::bytes alone.
    int offset_[4] = {0, 0, 0, -1};
    // Filled by set_palette for indexed surfaces: 8-bit levels already over white, R, G, B for
    // each entry.
    std::array<std::uint8_t, 768> rgb_{};
};

// Takes the result by value, so the format and size found so far stay in the failure that is
// returned.
PictureResult failed(PictureResult result, PictureStatus status, std::string reason) {
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

// From the decoder's surface to the indices and palette. `file` (when not
// null) holds the bytes and is released as soon as the decoder is done.
PictureResult decode_picture(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size,
                             MallocBlock* file) {
    PictureResult result;
    result.format = sniff_picture_format(data, size);
    if (result.format == PictureFormat::other)
        return failed(result, PictureStatus::unreadable, "not a PNG, JPEG, GIF, BMP or WebP file");
    HeaderFacts facts;
    result.status = read_picture_header(result.format, data, size, facts, result.reason);
    if (result.status != PictureStatus::loaded) return result;
    // Worked out while the file's bytes are still held, since facts.exif is a pointer and the
    // buffer is released after decoding.
    const int orientation =
        result.format == PictureFormat::jpeg ? exif_orientation(facts.exif, facts.exif_size) : 1;
    const bool swap = orientation_swaps_sides(orientation);
    // The result speaks of the upright picture: 4000 x 3000 stored with orientation 6 is reported
    // as 3000 x 4000. The facts keep the stored size, which the row loops need.
    result.original_width = swap ? facts.height : facts.width;
    result.original_height = swap ? facts.width : facts.height;
    // The header check left `loaded` here; from now on only the end of this function may say so
    // again.
    result.status = PictureStatus::unreadable;

    SurfacePtr surface(decode(result.format, data, size, facts));
    if (!surface) {
        // SDL reports a failure only as text, so running out of memory has to be told apart by
        // SDL's own wording.
        const char* why = SDL_GetError();
        if (std::strcmp(why, "Out of memory") == 0) return failed(result, PictureStatus::no_memory, why);
        return failed(result, PictureStatus::unreadable, *why != '\0' ? why : "the decoder gave no reason");
    }
    // The surface has its own pixels by now. Nothing below may read `data`, which dangles after
    // this when it came from load_picture.
    if (file != nullptr) file->reset();
    // Rows are read a whole byte or more a pixel; any packed layout is
    // converted first (the loaders in use give none).
    if (const SDL_PixelFormat* f = surface->format;
        f->BitsPerPixel < 8 || f->BytesPerPixel < 1 || f->BytesPerPixel > 4) {
        surface.reset(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGBA32, 0));
        if (!surface) return failed(result, PictureStatus::no_memory, SDL_GetError());
    }
    if (SDL_MUSTLOCK(surface.get()) && SDL_LockSurface(surface.get()) != 0)
        return failed(result, PictureStatus::unreadable, SDL_GetError());
    // The loops below take their width and height from the header, so a surface of another size
    // would be read out of bounds.
    if (static_cast<std::uint32_t>(surface->w) != facts.width ||
        static_cast<std::uint32_t>(surface->h) != facts.height || surface->pixels == nullptr)
        return failed(result, PictureStatus::unreadable,
                      "the decoder gave " + std::to_string(surface->w) + " x " + std::to_string(surface->h) +
                          " pixels for a header of " + std::to_string(facts.width) + " x " +
                          std::to_string(facts.height));

    // The upright picture fits the window's reach; the stored one is
    // reduced to the matching size before it is turned.
    std::uint32_t fit_w, fit_h;
    // Fitted upright, then swapped back for the stored rows. In the 3000 x 4000 example the height
    // decides: 1024 / 4000 gives 768 x 1024, so the stored 4000 x 3000 rows are reduced to 1024 x
    // 768.
    fit_size(result.original_width, result.original_height, picture_fit_width, picture_fit_height, fit_w,
             fit_h);
    const std::uint32_t w = facts.width, h = facts.height;
    const std::uint32_t out_w = swap ? fit_h : fit_w, out_h = swap ? fit_w : fit_h;
    result.reduced = out_w != w || out_h != h;

    const SurfaceRows rows(surface.get(), result.format, facts);
    const std::size_t pixels = std::size_t{out_w} * out_h;
    MallocBlock indices = malloc_block(pixels);
    if (!indices) return failed(result, PictureStatus::no_memory, "no memory for the picture");
    Palette colours{};
    // At its own size an indexed picture keeps its indices and the order of its palette. A
    // reduction mixes neighbouring pixels into new colours, so it has to go through RGBA and
    // choose_colours.
    if (rows.indexed() && !result.reduced) {
        // Copied row by row because the surface's pitch may be wider than w, while the indices are
        // packed.
        for (std::uint32_t y = 0; y < h; ++y) std::memcpy(&indices[std::size_t{y} * w], rows.indices(y), w);
        rows.dac_palette(colours);
    } else {
        MallocBlock rgba = malloc_block(pixels * 4);
        if (!rgba) return failed(result, PictureStatus::no_memory, "no memory for the picture");
        if (result.reduced) {
            AreaReducer reducer;
            // One source row at a time is expanded to RGBA, so a large picture never exists whole
            // in that form; only the reduced one does.
            MallocBlock line = malloc_block(std::size_t{w} * 4);
            if (!line || !reducer.start(w, h, out_w, out_h, rgba.get()))
                return failed(result, PictureStatus::no_memory, "no memory to reduce the picture");
            // The reducer counts the rows itself, so all h of them must be fed, from the top down.
            for (std::uint32_t y = 0; y < h; ++y) {
                rows.row(y, line.get());
                reducer.add_row(line.get());
            }
        } else {
            for (std::uint32_t y = 0; y < h; ++y) rows.row(y, &rgba[std::size_t{y} * w * 4]);
        }
        // `rows` still points at this surface and must not be used from here on. Freeing it first
        // means that the quantizer does not run with both copies held.
        surface.reset();
        const ColourChoice choice = choose_colours(rgba.get(), out_w, out_h, indices.get(), colours);
        if (choice.status != PictureStatus::loaded) return failed(result, choice.status, choice.reason);
        result.quantized = choice.quantized;
    }
    surface.reset();
    std::uint32_t final_w = out_w, final_h = out_h;
    // Turning comes last, on one byte a pixel instead of four. It needs a second buffer, since
    // orient_pixels reads one block while writing the other.
    if (orientation != 1) {
        MallocBlock upright = malloc_block(pixels);
        if (!upright) return failed(result, PictureStatus::no_memory, "no memory to turn the picture");
        orient_pixels(indices.get(), out_w, out_h, orientation, upright.get());
        indices = std::move(upright);
        if (swap) std::swap(final_w, final_h);
    }

    // Nothing can fail from here on, so the picture and its palette change together. The image
    // takes over the malloc block.
    release_image_pixels(image);
    image.pixels = indices.release();
    // The fitted size is at most 2048 x 1024, so both sides fit in 16 bits.
    image.width = static_cast<std::uint16_t>(final_w);
    image.height = static_cast<std::uint16_t>(final_h);
    image.size = final_w * final_h;
    image.anchor_x = image.anchor_y = 0;
    // The caller's palette is written only here, which is why a failed load leaves it untouched.
    palette = colours;
    result.status = PictureStatus::loaded;
    result.reason.clear();
    return result;
}

PictureResult load_or_empty(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size,
                            MallocBlock* file) {
    PictureResult result = decode_picture(image, palette, data, size, file);
    // decode_picture leaves the old picture in place when it fails; it is dropped here, so the
    // caller never sees it under a failed status.
    if (result.status != PictureStatus::loaded) release_image_pixels(image);
    // The decoder's and the quantizer's blocks are freed by now; hand the
    // space back, so that many loads in one process stay at one load's size.
    malloc_trim(0);
    return result;
}

} // namespace

PictureResult load_picture_memory(Image& image, Palette& palette, const std::uint8_t* data,
                                  std::size_t size) {
    // With no bytes the sniffing finds no format, and the call ends as `unreadable` instead of
    // reading through null.
    if (data == nullptr) size = 0;
    return load_or_empty(image, palette, data, size, nullptr);
}

PictureResult load_picture(Image& image, Palette& palette, const char* path) {
    PictureResult result;
    // For refusals before load_or_empty is reached: it empties the image too, so every failure
    // leaves the same state.
    auto give_up = [&](PictureStatus status, std::string reason) {
        release_image_pixels(image);
        return failed(result, status, std::move(reason));
    };
    if (path == nullptr) return give_up(PictureStatus::cannot_open, "no file name");
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the regular-file
        // check below then refuses it. O_NOCTTY keeps a terminal from becoming the controlling
        // one.
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return give_up(PictureStatus::cannot_open, std::strerror(errno));
    // Closes the descriptor on each early return below.
    struct FdCloser {
        int fd;
        ~FdCloser() {
            if (fd >= 0) ::close(fd);
        }
    } closer{fd};
    // The format first, so that even a refusal names it.
    std::uint8_t first[picture_sniff_bytes];
    ssize_t first_n;
    do {
        // pread leaves the file offset at 0, so the read loop below still starts at the first
        // byte. Where it fails, as on a pipe, the format is `other`.
        first_n = ::pread(fd, first, sizeof first, 0);
    } while (first_n < 0 && errno == EINTR);
    result.format = sniff_picture_format(first, first_n > 0 ? static_cast<std::size_t>(first_n) : 0);
    struct stat st;
    if (::fstat(fd, &st) != 0) return give_up(PictureStatus::cannot_open, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return give_up(PictureStatus::cannot_open, "not a regular file");
    const std::uint64_t file_size = static_cast<std::uint64_t>(st.st_size);
    // Checked before the allocation, so that the file's size alone cannot ask for more than the
    // limit.
    if (file_size > picture_max_file_bytes)
        return give_up(PictureStatus::too_large, "the file is " + std::to_string(file_size) +
                                                     " bytes, more than " +
                                                     std::to_string(picture_max_file_bytes));
    MallocBlock bytes = malloc_block(static_cast<std::size_t>(file_size));
    if (!bytes) return give_up(PictureStatus::no_memory, "no memory for the file");
    std::size_t got = 0;
    // read may return less than was asked for, so it is repeated until the size from fstat is
    // reached. Bytes added to the file after that are not read.
    while (got < file_size) {
        const ssize_t n = ::read(fd, &bytes[got], static_cast<std::size_t>(file_size) - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return give_up(PictureStatus::cannot_open, std::strerror(errno));
        if (n == 0) break; // the file shrank: what was there is all there is
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // The descriptor is closed already; a second close could hit one that another thread has since
    // been given the same number for.
    closer.fd = -1;
    const std::uint8_t* data = bytes.get();
    // Passes `got`, not file_size, so the unfilled end of a shrunken file's buffer is never
    // decoded. The address of `bytes` lets decode_picture free the buffer early.
    return load_or_empty(image, palette, data, got, &bytes);
}

void print_picture_failure(const PictureResult& result, const std::string& path, std::FILE* out,
                           std::FILE* err) {
    // The name is "" for an unknown format, and the space after it is dropped too: "too large a
    // PNG picture", but "too large a picture".
    const char* name = picture_format_name(result.format);
    switch (result.status) {
    case PictureStatus::loaded: return;
    case PictureStatus::cannot_open: std::fprintf(out, "Cannot open input file %s\n", path.c_str()); break;
    case PictureStatus::no_memory: std::fprintf(out, "Insufficient memory to load %s\n", path.c_str()); break;
    case PictureStatus::too_large:
        std::fprintf(out, "Error: %s is too large a %s%spicture\n", path.c_str(), name, *name ? " " : "");
        break;
    case PictureStatus::unreadable:
        std::fprintf(out, "Error: %s is not a readable %s%spicture\n", path.c_str(), name, *name ? " " : "");
        break;
    }
    // Flushed before the reason is written, so the two lines keep their order when both streams go
    // to the same place.
    std::fflush(out);
    if (!result.reason.empty()) {
        std::fprintf(err, "tintcrop: %s: %s\n", path.c_str(), result.reason.c_str());
        std::fflush(err);
    }
}
