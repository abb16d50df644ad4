#pragma once
// Point-sampled, fixed-point scaled drawing of an Image into the screen
// buffer: the picture's anchor lands on a given screen point, each screen
// pixel shows the picture pixel its fixed-point coordinates truncate to. It
// never reads outside the picture's block and never writes outside the
// screen, whatever the anchor, size and zoom; pixels the picture does not
// cover are left as they were.
#include <cstdint>

#include "image/image.h"
#include "image/scale_axis.h"
#include "screen/screen.h"

// Zooms below 32 (1/2048) draw nothing; an empty picture draws nothing.
void draw_image_scaled(const Image& image, std::int16_t screen_x, std::int16_t screen_y, Fixed16 zoom_x,
                       Fixed16 zoom_y);

// The same, writing only the pixels inside `clip` (inclusive corners, held
// to the screen): each of them gets exactly what draw_image_scaled gives it.
void draw_image_scaled_within(const Image& image, std::int16_t screen_x, std::int16_t screen_y,
                              Fixed16 zoom_x, Fixed16 zoom_y, const ScreenRect& clip);

// Where draw_image_scaled puts a picture along one axis, before any clip,
// is scaled_span (image/scale_axis.h) with the picture's anchor on the
// screen point it is given.
