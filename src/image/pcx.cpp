#include "image/pcx.h"

LoadStatus load_pcx(Image&, const char*, int, Palette&) { return load_cannot_open; }
LoadStatus load_pcx_memory(Image&, const std::uint8_t*, std::size_t, int, Palette&) {
    return load_not_pcx;
}
