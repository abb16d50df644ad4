#pragma once
// The program's version, from the build's one record of it: CMake's project
// version, passed in as TINTCROP_VERSION ("major.minor.patch"). The whole of
// it for --version; "TINTCROP vMAJOR.MINOR" as the usage and the view's
// caption show it.
#include <array>
#include <cstddef>

#ifndef TINTCROP_VERSION
#error "TINTCROP_VERSION comes from CMakeLists.txt (the project's version)"
#endif

inline constexpr const char* version_text = TINTCROP_VERSION;

namespace version_parts {

// The length of "major.minor": up to the second point, or all of it.
constexpr std::size_t major_minor_length(const char* version) {
    std::size_t n = 0, points = 0;
    for (; version[n] != '\0'; ++n)
        if (version[n] == '.' && ++points == 2) break;
    return n;
}

inline constexpr char caption_start[] = "TINTCROP v";
inline constexpr std::size_t caption_size = sizeof(caption_start) + major_minor_length(TINTCROP_VERSION);

constexpr std::array<char, caption_size> make_caption() {
    std::array<char, caption_size> caption{};
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < sizeof(caption_start); ++i) caption[at++] = caption_start[i];
    for (std::size_t i = 0; i < major_minor_length(TINTCROP_VERSION); ++i)
        caption[at++] = TINTCROP_VERSION[i];
    caption[at] = '\0';
    return caption;
}
inline constexpr std::array<char, caption_size> caption = make_caption();

} // namespace version_parts

// "TINTCROP v1.2" for version 1.2.x.
inline constexpr const char* version_caption = version_parts::caption.data();
