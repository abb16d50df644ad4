// The picture loader: the file read whole once (within a size limit), the
// table of formats, the SDL2_image formats' decoding and the PCX reader as
// the last entry. The common path from decoded rows to the record is
// decode_finish.cpp.
#include "image/decode/decode_picture.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <SDL.h>
#include <SDL_image.h>

#include "image/decode/private/decode_parts.h"
#include "image/decode/private/formats.h"

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The file's bytes with one range left out, as an SDL data source.
struct SplicedBytes {
    const std::uint8_t* data;
    std::size_t size;   // of the whole file
    std::size_t cut_at; // the range left out
    std::size_t cut_size;
    std::size_t position = 0; // in the spliced view
    std::size_t length() const { return size - cut_size; }
};

SplicedBytes& spliced(SDL_RWops* rw) { return *static_cast<SplicedBytes*>(rw->hidden.unknown.data1); }

Sint64 SDLCALL spliced_size(SDL_RWops* rw) { return static_cast<Sint64>(spliced(rw).length()); }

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
    const std::size_t wanted = std::min(items, (b.length() - b.position) / item) * item;
    auto* to = static_cast<std::uint8_t*>(out);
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

size_t SDLCALL spliced_write(SDL_RWops*, const void*, size_t, size_t) { return 0; }

int SDLCALL spliced_close(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

// SDL_image's GIF reader keeps its LZW tables on the stack, and for a damaged
// file reads entries it never wrote: the picture would then depend on what an
// earlier call left there. Zeroing the stack it is about to use makes every
// file decode the same way each time.
[[gnu::noinline]] void clear_stack_below() {
    std::uint8_t area[256 * 1024];
    explicit_bzero(area, sizeof area);
}

// Only the loader of the format found: IMG_Load would try every format
// SDL2_image has, its least used decoders included.
SDL_Surface* decode(PictureFormat format, const std::uint8_t* data, std::size_t size,
                    const HeaderFacts& facts) {
    SplicedBytes without_profile{data, size, facts.png.iccp_at, facts.png.iccp_size};
    SDL_RWops* rw;
    if (format == PictureFormat::png && facts.png.iccp_size != 0) {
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
    if (format == PictureFormat::gif) clear_stack_below();
    switch (format) {
    case PictureFormat::png: surface = IMG_LoadPNG_RW(rw); break;
    case PictureFormat::jpeg: surface = IMG_LoadJPG_RW(rw); break;
    case PictureFormat::gif: surface = IMG_LoadGIF_RW(rw); break; // the first image
    case PictureFormat::bmp: surface = IMG_LoadBMP_RW(rw); break;
    case PictureFormat::webp: surface = IMG_LoadWEBP_RW(rw); break;
    case PictureFormat::tiff: surface = IMG_LoadTIF_RW(rw); break; // the first directory
    default: break;
    }
    SDL_RWclose(rw);
    return surface;
}

// The rows of a decoded surface as opaque RGBA, transparency laid over white.
class SurfaceRows : public PixelRows {
  public:
    SurfaceRows(const SDL_Surface* s, PictureFormat format, const HeaderFacts& facts) : s_(s) {
        const SDL_PixelFormat* f = s->format;
        Uint32 key = 0;
        has_key_ = SDL_GetColorKey(const_cast<SDL_Surface*>(s), &key) == 0;
        key_ = key;
        if (f->BytesPerPixel == 1 && f->palette != nullptr) {
            kind_ = Kind::indexed;
            set_palette(*f->palette, format, facts);
            return;
        }
        // SDL2_image 2.6 gives a grey PNG with a tRNS colour as libpng's grey
        // and alpha byte pairs, labelled RGB565.
        if (format == PictureFormat::png && facts.png.colour_type == 0 && f->BytesPerPixel == 2) {
            kind_ = Kind::grey_alpha;
            has_key_ = false;
            return;
        }
        if (format == PictureFormat::png && facts.png.colour_type == 2) {
            // SDL2_image takes a 16-bit tRNS colour's low bytes but keeps the
            // samples' high bytes; the key is taken from the file instead.
            has_key_ = facts.png.has_trns;
            rgb_key_ = true;
            for (int k = 0; k < 3; ++k)
                key_rgb_[k] = static_cast<std::uint8_t>(facts.png.bit_depth == 16 ? facts.png.trns[k] >> 8
                                                                                  : facts.png.trns[k] & 0xFF);
        }
        if ((f->BytesPerPixel == 3 || f->BytesPerPixel == 4) && byte_channel(f->Rmask, f->Rshift) &&
            byte_channel(f->Gmask, f->Gshift) && byte_channel(f->Bmask, f->Bshift) &&
            (f->Amask == 0 || byte_channel(f->Amask, f->Ashift))) {
            kind_ = Kind::bytes;
            offset_[0] = f->Rshift / 8;
            offset_[1] = f->Gshift / 8;
            offset_[2] = f->Bshift / 8;
            offset_[3] = f->Amask == 0 ? -1 : f->Ashift / 8;
            return;
        }
        kind_ = Kind::generic;
    }

    bool indexed() const override { return kind_ == Kind::indexed; }
    // The palette of an indexed surface as 6-bit levels.
    void dac_palette(Palette& out) const override {
        for (std::size_t i = 0; i < 768; ++i) out[i] = static_cast<std::uint8_t>(rgb_[i] >> 2);
    }
    const std::uint8_t* indices(std::uint32_t y) const override {
        return static_cast<const std::uint8_t*>(s_->pixels) +
               std::size_t{y} * static_cast<std::size_t>(s_->pitch);
    }

    void row(std::uint32_t y, std::uint8_t* out) const override {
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
        if (has_key_ && is_key(r, g, b, p, step)) {
            out[0] = out[1] = out[2] = 255;
        } else {
            out[0] = over_white(r, a), out[1] = over_white(g, a), out[2] = over_white(b, a);
        }
        out[3] = 255;
    }

    static bool byte_channel(Uint32 mask, Uint8 shift) { return shift % 8 == 0 && mask == (0xFFu << shift); }
    static Uint32 raw(const std::uint8_t* p, int n) {
        Uint32 v = 0;
        for (int i = 0; i < n; ++i) v |= Uint32{p[i]} << (8 * i);
        return v;
    }
    bool is_key(std::uint8_t r, std::uint8_t g, std::uint8_t b, const std::uint8_t* p, int step) const {
        if (rgb_key_) return r == key_rgb_[0] && g == key_rgb_[1] && b == key_rgb_[2];
        const SDL_PixelFormat* f = s_->format;
        const Uint32 colour = f->Rmask | f->Gmask | f->Bmask;
        return (raw(p, step) & colour) == (key_ & colour);
    }

    // The file's own palette in its own order, each entry over white by its
    // alpha; the transparent index white; entries the file does not define
    // black (the GIF decoder leaves them white).
    void set_palette(const SDL_Palette& palette, PictureFormat format, const HeaderFacts& facts) {
        rgb_.fill(0);
        int defined = std::min(palette.ncolors, 256);
        if (format == PictureFormat::gif) defined = std::min(defined, facts.gif.table_entries);
        for (int i = 0; i < defined; ++i) {
            const SDL_Color& c = palette.colors[i];
            rgb_[3 * i] = over_white(c.r, c.a);
            rgb_[3 * i + 1] = over_white(c.g, c.a);
            rgb_[3 * i + 2] = over_white(c.b, c.a);
        }
        if (has_key_ && key_ < 256) std::fill_n(&rgb_[3 * key_], 3, std::uint8_t{255});
    }

    const SDL_Surface* s_;
    Kind kind_ = Kind::generic;
    bool has_key_ = false;
    Uint32 key_ = 0;
    bool rgb_key_ = false;
    std::uint8_t key_rgb_[3] = {0, 0, 0};
    int offset_[4] = {0, 0, 0, -1};
    std::array<std::uint8_t, 768> rgb_{};
};

// libtiff, which SDL2_image loads, prints its warnings and errors on
// standard error unless told not to; SDL2_image gives the errors back.
void silence_libtiff() {
    using SetHandler = void* (*)(void*);
    static const bool done = [] {
        for (const char* name : {"TIFFSetWarningHandler", "TIFFSetErrorHandler"})
            if (const auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, name))) set(nullptr);
        return true;
    }();
    (void)done;
}

// libtiff's RGBA reading, which SDL2_image uses, undoes the flips of each
// orientation itself (asked for top-left rows) but not the turns; what is
// left to do is this orientation.
int tiff_orientation_left(int orientation) {
    static const int left[9] = {1, 1, 1, 1, 1, 5, 7, 5, 7};
    return orientation >= 1 && orientation <= 8 ? left[orientation] : 1;
}

void free_surface(void* surface) { static_cast<SurfacePtr*>(surface)->reset(); }

} // namespace

// The formats SDL2_image decodes.
PictureResult load_with_sdl(PictureFormat format, Image& image, Palette& palette, const std::uint8_t* data,
                            std::size_t size, MallocBlock* file, const PictureNeeds& needs) {
    PictureResult result;
    result.format = format;
    HeaderFacts facts;
    take_check(result, read_picture_header(result.format, data, size, facts));
    if (result.status != PictureStatus::ok) return result;
    const int orientation = format == PictureFormat::tiff ? facts.tiff.orientation : 1;
    const bool swap = orientation_swaps_sides(orientation);
    result.original_width = swap ? facts.height : facts.width;
    result.original_height = swap ? facts.width : facts.height;
    result.status = PictureStatus::unreadable;

    if (format == PictureFormat::tiff) silence_libtiff();
    SurfacePtr surface(decode(result.format, data, size, facts));
    if (!surface) {
        const char* why = SDL_GetError();
        if (std::strcmp(why, "Out of memory") == 0) return failed(result, PictureStatus::no_memory, why);
        return failed(result, PictureStatus::unreadable, *why != '\0' ? why : "the decoder gave no reason");
    }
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
    if (static_cast<std::uint32_t>(surface->w) != facts.width ||
        static_cast<std::uint32_t>(surface->h) != facts.height || surface->pixels == nullptr)
        return failed(result, PictureStatus::unreadable,
                      "the decoder gave " + std::to_string(surface->w) + " x " + std::to_string(surface->h) +
                          " pixels for a header of " + std::to_string(facts.width) + " x " +
                          std::to_string(facts.height));
    const SurfaceRows rows(surface.get(), result.format, facts);
    const int left = format == PictureFormat::tiff ? tiff_orientation_left(orientation) : orientation;
    return finish_picture(std::move(result), rows, facts.width, facts.height, left, image, palette,
                          free_surface, &surface, needs);
}

// Whatever no other entry claims: the PCX reader, and when it refuses, the
// name of the format the bytes are if it is one the program does not read.
PictureResult load_pcx_entry(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size) {
    PictureResult result;
    result.format = PictureFormat::pcx;
    Palette read_palette = palette;
    result.pcx_status = load_pcx_memory(image, data, size, PaletteMode::read, read_palette);
    switch (result.pcx_status) {
    case LoadStatus::ok:
        palette = read_palette;
        result.status = PictureStatus::ok;
        result.original_width = image.width;
        result.original_height = image.height;
        return result;
    case LoadStatus::no_memory: result.status = PictureStatus::no_memory; break;
    case LoadStatus::too_large: result.status = PictureStatus::too_large; break;
    case LoadStatus::cannot_open:
    case LoadStatus::not_pcx: result.status = PictureStatus::unreadable; break;
    }
    PcxFailure failure = describe_pcx_failure(result.pcx_status, data, size);
    bool picture = false;
    const bool not_pcx = size == 0 || data[0] != 0x0A;
    if (const char* name = not_pcx ? unread_format_name(data, size, picture) : nullptr) {
        failure.reason = name;
        if (picture) failure.reason += ", which is not read here";
        failure.copy_advised = picture;
    }
    result.reason = failure.reason.empty() ? "not a 256-colour PCX file" : failure.reason;
    result.copy_advised = failure.copy_advised;
    return result;
}

namespace {

PictureResult load_or_empty(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size,
                            MallocBlock* file, const PictureNeeds& needs) {
    if (data == nullptr) size = 0;
    PictureResult result;
    for (std::size_t i = 0; i < format_row_count; ++i) {
        const FormatRow& row = format_rows[i];
        if (!row.recognise(data, size)) continue;
        result = row.load(image, palette, data, size, file, needs);
        result.format = row.format;
        break;
    }
    if (result.status != PictureStatus::ok) {
        release_image_pixels(image);
    } else if (result.reduced) {
        image.file_width = result.original_width;
        image.file_height = result.original_height;
    }
    return result;
}

// Hands the space of the decoder's and the quantizer's freed blocks back, so
// that many loads in one process stay at one load's size.
PictureResult trimmed(PictureResult result) {
    malloc_trim(0);
    return result;
}

} // namespace

PictureResult load_picture_memory(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size,
                                  const PictureNeeds& needs) {
    return trimmed(load_or_empty(image, palette, data, size, nullptr, needs));
}

namespace {

// The file read whole, or the failure as a load's.
bool read_picture_file(const char* path, FileBytes& file, PictureResult& result) {
    file = read_file_bytes(path, picture_max_file_bytes);
    if (file.status == FileStatus::ok) return true;
    result.status = file.status == FileStatus::too_large   ? PictureStatus::too_large
                    : file.status == FileStatus::no_memory ? PictureStatus::no_memory
                                                           : PictureStatus::cannot_open;
    result.reason = std::move(file.reason);
    return false;
}

} // namespace

PictureResult load_picture(Image& image, Palette& palette, const char* path, const PictureNeeds& needs) {
    FileBytes file;
    PictureResult failed_read;
    if (!read_picture_file(path, file, failed_read)) {
        release_image_pixels(image);
        return failed_read;
    }
    PictureResult result = load_or_empty(image, palette, file.bytes.get(), file.size, &file.bytes, needs);
    file.bytes.reset();
    return trimmed(std::move(result));
}

PictureResult load_picture_kept(Image& image, Palette& palette, const char* path, const PictureNeeds& needs,
                                FileBytes& file) {
    PictureResult failed_read;
    if (!read_picture_file(path, file, failed_read)) {
        release_image_pixels(image);
        return failed_read;
    }
    // Only a JPEG's bytes are wanted again: any other file goes as soon as
    // its decoder is done with it, as in load_picture.
    const bool jpeg = sniff_picture_format(file.bytes.get(), file.size) == PictureFormat::jpeg;
    PictureResult result =
        load_or_empty(image, palette, file.bytes.get(), file.size, jpeg ? nullptr : &file.bytes, needs);
    if (!jpeg) file.bytes.reset();
    return trimmed(std::move(result));
}

void set_picture_threads(int threads) { set_quantizer_threads(threads); }
