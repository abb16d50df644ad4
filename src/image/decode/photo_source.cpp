/*
 * Serves a JPEG's photo at the scale asked: from the loaded image, else from the kept list, else
 * by decoding the kept file bytes again. load must come first, as it sets the bytes, sizes and
 * image the other calls rely on, and it empties the list. A pointer into the list lasts only until
 * a later load or an eviction by photo_at.
 */
#include "image/decode/photo_source.h"

PictureResult PhotoSource::load(Image& image, Palette& palette, const char* path, const PictureNeeds& needs) {
    kept_.clear();
    PictureResult result = load_picture_kept(image, palette, path, needs, file_);
    jpeg_ = result.status == PictureStatus::ok && result.format == PictureFormat::jpeg;
    width_ = result.original_width;
    height_ = result.original_height;
    loaded_ = &image;
    if (!jpeg_) file_.bytes.reset();
    return result;
}

// For a 4000 x 3001 file at 3 eighths: 1500 x 1126 pixels, 3 bytes each, 5,067,000 bytes.
std::size_t PhotoSource::decode_bytes(int eighths) const {
    // Each side M/8 of the file's, rounded up, as the decoder makes it.
    auto side = [eighths](std::uint32_t n) {
        return (std::size_t{n} * static_cast<std::size_t>(eighths) + 7) / 8;
    };
    return side(width_) * side(height_) * 3;
}

// Drops from the back, where the decodes unused for longest sit.
void PhotoSource::keep_within(std::size_t budget) {
    std::size_t bytes = 0;
    for (const Decode& d : kept_) bytes += decode_bytes(d.eighths);
    while (!kept_.empty() && bytes > budget) {
        bytes -= decode_bytes(kept_.back().eighths);
        kept_.pop_back();
    }
}

bool PhotoSource::ready(int eighths) const {
    if (loaded_ != nullptr && loaded_->photo != nullptr && loaded_->photo_eighths == eighths) return true;
    for (const Decode& d : kept_)
        if (d.eighths == eighths) return true;
    return false;
}

const Image* PhotoSource::photo_at(int eighths) {
    if (!jpeg_) return nullptr;
    if (loaded_ != nullptr && loaded_->photo != nullptr && loaded_->photo_eighths == eighths) return loaded_;
    for (auto d = kept_.begin(); d != kept_.end(); ++d)
        if (d->eighths == eighths) {
            // Splicing relinks the node without moving the image, so pointers handed out earlier
            // stay valid.
            kept_.splice(kept_.begin(), kept_, d);
            return &kept_.front().image;
        }
    // Room first, so the new decode never sits beside a full budget.
    const std::size_t wanted = decode_bytes(eighths);
    // A decode as large as the whole budget empties the list and is still made, so it is then kept
    // alone.
    keep_within(wanted < kept_bytes ? kept_bytes - wanted : 0);
    PictureNeeds needs;
    needs.indices = false;
    needs.jpeg_eighths_for = [eighths](std::uint32_t, std::uint32_t) { return eighths; };
    // Decoded in place in the list; a failure below takes the entry out again, so ready never
    // finds a failed decode.
    kept_.emplace_front();
    Decode& made = kept_.front();
    made.eighths = eighths;
    Palette unused{};
    const PictureResult result =
        load_picture_memory(made.image, unused, file_.bytes.get(), file_.size, needs);
    if (result.status != PictureStatus::ok || made.image.photo == nullptr) {
        kept_.pop_front();
        return nullptr;
    }
    return &made.image;
}
