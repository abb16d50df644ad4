// JPEG: recognised by its start-of-image marker; the marker segments
// walked before the decoder sees the file.
#include <cstring>

#include "image/decode/private/formats.h"
#include "image/decode/private/header_bytes.h"

namespace {

// The marker segments from SOI to EOI, stepping over the entropy-coded data
// of each scan, so that a file cut short never reaches the decoder (which
// would fill the missing part in grey).
constexpr int max_jpeg_scans = 256;

// The range C0 to CF also holds three markers that are not frame headers: C4 defines Huffman
// tables, C8 is reserved and CC sets arithmetic conditioning.
bool is_sof(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

} // namespace

HeaderCheck read_jpeg_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    if (size < 3 || d[0] != 0xFF || d[1] != 0xD8)
        return failure("no JPEG start-of-image marker", PictureStatus::unreadable);
    const std::string cut = "the file ends before the end-of-image marker";
    std::size_t at = 2;
    bool have_frame = false;
    int scans = 0;
    for (;;) {
        // Stray bytes before a marker are skipped, as the decoder does.
        while (at < size && d[at] != 0xFF) ++at;
        while (at < size && d[at] == 0xFF) ++at;
        // Running out of bytes between markers is a failure, since the only success is the return
        // at the end-of-image marker.
        if (at >= size) return failure(cut, PictureStatus::unreadable);
        const std::uint8_t marker = d[at++];
        if (marker == 0xD9) {
            if (!have_frame)
                return failure("no frame header before the end-of-image marker", PictureStatus::unreadable);
            if (scans == 0)
                return failure("no scan before the end-of-image marker", PictureStatus::unreadable);
            return {};
        }
        // These markers stand alone, with no length field. Reading one would take unrelated bytes
        // for a length and lose the walk's place.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD8) return failure("a second start-of-image marker", PictureStatus::unreadable);
        if (at + 2 > size) return failure(cut, PictureStatus::unreadable);
        // The length counts its own two bytes, so 2 means an empty payload and anything less is
        // impossible.
        const std::size_t length = be16(d + at);
        if (length < 2)
            return failure("a marker segment shorter than its length field", PictureStatus::unreadable);
        if (length > size - at) return failure(cut, PictureStatus::unreadable);
        const std::uint8_t* payload = d + at + 2;
        const std::size_t payload_size = length - 2;
        // at moves past the segment before its contents are examined, so a scan's entropy-coded
        // data starts at at, while payload still points into the segment.
        at += length;
        // Only the first frame header sets the facts; a later one is stepped over like any other
        // segment. The payload holds the precision in byte 0, the height in 1 and 2, the width in
        // 3 and 4, and the component count in 5.
        if (is_sof(marker) && !have_frame) {
            if (payload_size < 6)
                return failure("a frame header too short for its size", PictureStatus::unreadable);
            have_frame = true;
            // Frame markers from C9 up use arithmetic coding, those below it Huffman coding.
            facts.jpeg.huffman = marker < 0xC9;
            const std::uint32_t h = be16(payload + 1), w = be16(payload + 3);
            if (h == 0)
                return failure("a height of 0 (set later by a DNL marker) is not supported",
                               PictureStatus::unreadable);
            if (HeaderCheck s = size_found(w, h, facts, true); !s) return s;
        } else if (marker == 0xE1 && facts.jpeg.exif == nullptr && payload_size >= 6 &&
                   std::memcmp(payload, "Exif\0\0", 6) == 0) {
            // The first Exif segment wins. This points into the file's bytes, so they must outlive
            // its use, and the size includes the six-byte prefix.
            facts.jpeg.exif = payload;
            facts.jpeg.exif_size = payload_size;
        } else if (marker == 0xDA) {
            if (!have_frame) return failure("a scan before the frame header", PictureStatus::unreadable);
            if (++scans > max_jpeg_scans)
                return failure("more than " + std::to_string(max_jpeg_scans) + " scans",
                               PictureStatus::unreadable);
            // Entropy-coded data runs to the next marker other than a stuffed
            // 0xFF00 or a restart marker.
            const std::size_t data_start = at;
            for (;;) {
                const void* ff = at < size ? std::memchr(d + at, 0xFF, size - at) : nullptr;
                if (ff == nullptr) return failure(cut, PictureStatus::unreadable);
                const std::size_t p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - d);
                if (p + 1 >= size) return failure(cut, PictureStatus::unreadable);
                const std::uint8_t next = d[p + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    // Both bytes belong to the scan. In 12 FF 00 34 FF D9 the search resumes at
                    // 34, then stops at the second FF, giving 4 bytes of scan data.
                    at = p + 2;
                } else if (next == 0xFF) {
                    // Steps over one byte only, because the second FF may itself begin the marker.
                    at = p + 1;
                } else {
                    // Left on the FF, so that the outer loop reads this marker in the usual way.
                    at = p;
                    break;
                }
            }
            // Summed over all scans; stuffed bytes and restart markers count, scan headers do not.
            facts.jpeg.scan_bytes += at - data_start;
        }
    }
}

bool recognise_jpeg(const std::uint8_t* b, std::size_t n) { return starts(b, n, "\xFF\xD8\xFF", 3); }
