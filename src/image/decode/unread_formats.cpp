// The formats the program does not read, told by their first bytes (or, for
// TGA, its footer), so that a refusal can say what the file is.
#include <cstring>

#include "image/decode/decode_picture.h"
#include "image/decode/private/header_bytes.h"

const char* unread_format_name(const std::uint8_t* d, std::size_t n, bool& picture) {
    picture = true;
    if (d == nullptr) n = 0;
    if (starts(d, n, "\xFF\x0A", 2) || starts(d, n, "\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12))
        return "a JPEG XL picture";
    if (starts(d, n, "\0\0\0\x0CjP  \x0D\x0A\x87\x0A", 12) || starts(d, n, "\xFF\x4F\xFF\x51", 4))
        return "a JPEG 2000 picture";
    if (starts(d, n, "qoif", 4)) return "a QOI picture";
    if (starts(d, n, "gimp xcf", 8)) return "a GIMP XCF picture";
    if (starts(d, n, "8BPS", 4)) return "a Photoshop PSD picture";
    if (starts(d, n, "\0\0\1\0", 4) && n >= 6 && (d[4] | d[5]) != 0) return "an ICO icon";
    if (starts(d, n, "\0\0\2\0", 4) && n >= 6 && (d[4] | d[5]) != 0) return "a CUR cursor";
    if (starts(d, n, "\x76\x2F\x31\x01", 4)) return "an OpenEXR picture";
    if (starts(d, n, "#?RADIANCE", 10) || starts(d, n, "#?RGBE", 6)) return "a Radiance HDR picture";
    if (starts(d, n, "DDS ", 4)) return "a DDS texture";
    if (starts(d, n, "FORM", 4) && (starts(d, n, "ILBM", 4, 8) || starts(d, n, "PBM ", 4, 8)))
        return "an IFF ILBM picture";
    if (starts(d, n, "%PDF", 4)) return "a PDF document";
    if (starts(d, n, "<svg", 4) || starts(d, n, "<?xml", 5)) return "an SVG or other XML file";
    if (n >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '7' &&
        (d[2] == ' ' || (d[2] >= '\t' && d[2] <= '\r')))
        return "a Netpbm picture";
    if (starts(d, n, "ftyp", 4, 4)) return "an HEIF or other ISO media file of a kind not read";
    // TGA has no signature at its start; version 2 files end with this.
    if (n >= 18 && std::memcmp(d + n - 18, "TRUEVISION-XFILE.\0", 18) == 0) return "a TGA picture";
    picture = false;
    if (starts(d, n, "**TI85**", 8)) return "a TI-85 calculator file, not a picture";
    return nullptr;
}
