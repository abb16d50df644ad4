#pragma once
// What the format units share to read a header by hand: the byte orders,
// a signature test and the shapes of a refusal. Every read is the caller's
// to bound; these only read the bytes they are pointed at.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "image/decode/private/formats.h"

inline std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t le24(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}
inline std::uint32_t le32(const std::uint8_t* p) { return le24(p) | std::uint32_t{p[3]} << 24; }

// `jpeg`: the format's own limit only; the scaled decode is checked later.
inline HeaderCheck size_found(std::uint32_t w, std::uint32_t h, HeaderFacts& facts, bool jpeg = false) {
    if (w == 0 || h == 0)
        return failure("the header gives a size of " + std::to_string(w) + " x " + std::to_string(h),
                       PictureStatus::unreadable);
    facts.width = w;
    facts.height = h;
    if (jpeg) return {}; // 16 bits a side
    return check_picture_size(w, h);
}

inline bool starts(const std::uint8_t* d, std::size_t size, const char* magic, std::size_t length,
                   std::size_t at = 0) {
    return d != nullptr && size >= at + length && std::memcmp(d + at, magic, length) == 0;
}
