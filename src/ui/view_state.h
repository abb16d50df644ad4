#pragma once
// The framing view's state between passes: the colours it chose, the zoom,
// the help, the keys as the last pass read them, the grey view's settings,
// the wheel's count and the undo history. The framing view changes it; the
// frame drawing and the grey capture read it.
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/capture.h"
#include "capture/framing_numbers.h"
#include "capture/subject.h"
#include "image/greys/greys.h"
#include "keyboard/keyboard.h"
#include "ui/framing_history.h"
#include "ui/run_outcome.h"

class PhotoSource;

// The pixels a subject map was made from: their block and size.
struct SubjectSource {
    const void* pixels = nullptr;
    std::uint32_t width = 0, height = 0;

    bool operator==(const SubjectSource&) const = default;
};

struct ViewState {
    // Where a JPEG's photo for each framing comes from (null: the load's
    // photo, or the indices, alone).
    PhotoSource* photos = nullptr;
    std::uint8_t darkest = 0;
    std::uint8_t brightest = 0;
    std::uint8_t surround = 0;
    bool b_latch = false;
    Fixed16 zoom = zoom_one;
    // Page Up and the wheel zoom in up to this (zoom_max, or as much in the
    // file's pixels for a reduced copy).
    Fixed16 zoom_top = zoom_max;
    // Framings set in the file's pixels for a reduced copy (given by number,
    // fit, fill, Home, the centre): the copy can only be drawn near one, so
    // it is what the numbers and the capture take while the view stands
    // where it was drawn (`point`). Newest last, a bounded few.
    struct Given {
        Framing framing;
        FramingPoint point;
    };
    std::vector<Given> given;
    bool home_fills = false; // Home returns to fill, where the view started, instead of zoom 1
    bool help_shown = false;
    bool esc_held_back = false; // the Esc that closed the help, until it is let go
    KeyTable keys_before{};     // the table as the previous pass read it
    // What drags moved the picture and the anchor has not (yet): Fixed16
    // picture pixels, less than one either way.
    std::int32_t drag_rest_x = 0;
    std::int32_t drag_rest_y = 0;
    // How the window becomes greys (G shows it live; D and the tone keys
    // change it), and the tables worked out from it.
    bool grey_view = false;
    GreySettings greys;
    GreyTables grey_tables = make_grey_tables({});
    Look look = Look::classic;         // L switches it
    Tone picture_tone = Tone::classic; // the picture's own, which the caption leaves unsaid
    // The wheel counts notches from where its zooming began (the zoom, the
    // anchor in Fixed16 picture pixels, the pointer), and works the framing
    // out from the count, so notches undo each other exactly. It begins
    // again when anything else changed the framing or the pointer moved.
    struct Wheel {
        bool on = false;
        int x = 0, y = 0; // the screen pixel it zooms about
        Fixed16 base_zoom = zoom_one;
        std::int64_t base_x = 0, base_y = 0;
        int notches = 0;
        FramingPoint set; // the framing the last notch left
    } wheel;
    // Undo and redo: the steps, and what the keys asked for this pass
    // (-1 back, 1 forward, 0 nothing).
    FramingHistory history;
    int history_request = 0;
    // The picture's colours, for what reads the indices (the subject's
    // score), and that score, made again when the pixels it reads change.
    const Palette* palette = nullptr;
    std::optional<SubjectMap> subject;
    SubjectSource subject_source; // the pixels the map was made from
};
