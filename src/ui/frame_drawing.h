#pragma once
// The frames the framing view and the capture draw into the screen buffer:
// surround, picture and the two frames, the captions and the help, the grey
// view's window turned into levels, and which window pixels the picture
// leaves to the surround. Drawing only: nothing here presents, reads input
// or changes the view's state.
#include <cstdint>
#include <string>
#include <vector>

#include "calcfile/ti85.h"
#include "capture/capture.h"
#include "image/greys/greys.h"
#include "image/image.h"
#include "screen/screen.h"
#include "ui/preview_screen.h"
#include "ui/view_state.h"

static_assert(capture_rect.width() == grey_window_width && capture_rect.height() == grey_window_height);
static_assert(greys_width == grey_window_width && greys_height == grey_window_height);

// The capture window of a 320-byte-stride screen buffer, as the .85S encoder reads it.
inline GreyWindow screen_grey_window(const std::uint8_t* screen) {
    return {screen + capture_rect.top * screen_width + capture_rect.left, screen_width};
}

// Darkest and brightest palette entries by (r + g + b) / 3, lowest index on
// ties; when no entry is brighter than 0, the brightest is entry 0 too.
void choose_frame_colours(const Palette& palette, ViewState& state);

// Grey level 0..7 of a palette entry: (r + g + b) / 24, the classic rule that
// the grey conversion's default settings give exactly.
std::uint8_t grey_level(const Palette& palette, std::uint8_t index);

// Surround, picture and the two frames in the given colours: what the view's
// frames and the capture's final frame share.
void draw_picture_and_frames(const Image& image, const ViewState& state, std::uint8_t inner,
                             std::uint8_t outer);
// One frame of the view into the screen buffer: surround, picture, frames
// and captions, in the colours the surround calls for, and the list of keys
// above the window while the help shows.
void draw_view_frame(const Image& image, const ViewState& state);
// Whether the view's framing numbers count in the file's pixels rather than
// the drawing's: the drawing is a reduced copy.
bool frames_in_file_pixels(const Image& image);
// The view's framing as the numbers say it: the framing given by number
// while the view has not moved from it, else the drawing copy's anchor and
// zoom carried to the file's pixels (the drawing's own for a picture that
// was not reduced).
Framing file_framing(const Image& image, const ViewState& state);
// What the capture reads for the view's picture: the photo when the loader
// kept one (with the file's size and the scale it was decoded at), else the
// indices themselves; the view's framing (for a photo the file's framing,
// in the file's pixels, else the drawing's); and the surround's colour:
// its palette entry for the indices, black or white for a photo (whose
// palette is only the drawing copy's).
PictureView capture_picture(const Image& image, const Palette& palette);
// The same for a view whose JPEG is read through its PhotoSource: the photo
// decoded at the scale `framing` (the file's) needs, decoded first if the
// source keeps none (the one wait a zoom may cost the grey view and Enter).
PictureView capture_picture(const Image& image, const Palette& palette, const ViewState& state,
                            const Framing& framing);
// Whether the view captures a photo (sRGB, framed in the file's pixels)
// rather than the indices.
bool captures_photo(const Image& image, const ViewState& state);
Framing capture_framing(const Image& image, const ViewState& state);
SurroundColour capture_surround(const Palette& palette, const ViewState& state, const Image& image);

// The last window captured and converted, for the grey view that shows
// them every frame: a photo's area average is worked out again only when
// the picture, the framing, the surround or the settings changed.
struct WindowMemo {
    bool valid = false;
    const std::uint8_t* picture = nullptr; // the pixels captured
    Framing framing;
    SurroundColour surround;
    GreySettings settings;
    std::array<std::uint8_t, capture_pixels> levels{};
};
// The levels Enter writes for the view as it stands, from capture_window
// and capture_levels.
std::array<std::uint8_t, capture_pixels> view_levels(const Image& image, const Palette& palette,
                                                     const ViewState& state, WindowMemo* memo = nullptr);
// Levels into the screen buffer's window, where the .85S and the preview
// are read from.
void put_window_levels(const std::array<std::uint8_t, capture_pixels>& levels);

// The grey view's frame: the window converted to the levels Enter would
// write, with the current settings, and everything else as the preview shows
// it, in the entries `inks` names (those set_preview_greys returned for the
// palette shown: the preview's greys in entries 0..7).
void draw_grey_view_frame(const Image& image, const Palette& palette, const ViewState& state,
                          WindowMemo& memo, PreviewInks inks);

// Whether the window shows the surround anywhere (the picture does not
// cover it all), as the capture's final frame will draw it; for a photo, as
// its capture leaves it.
bool surround_in_window(const Image& image, const ViewState& state);

// The grey view's caption: every setting in force (tone, dithering, the
// tone settings, the look) as the options that give it to this picture, as
// the repeat line says them, whole, to as many lines as they take; "grey
// view" alone for the picture's defaults.
std::vector<std::string> grey_view_caption(const ViewState& state);
