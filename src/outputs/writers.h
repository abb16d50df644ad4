#pragma once
// The files a run writes: the .85S, the preview PNG and the screenshots.
// Each is encoded in memory and goes through replace_file, so an earlier
// file of that name is replaced whole or left as it was.
#include <cstdint>
#include <string>

#include "base/replace_file.h"
#include "calcfile/calc_file.h"
#include "calcfile/ti85.h"
#include "image/greys/greys.h"
#include "image/image.h"
#include "outputs/run_outputs.h"

// The .85S file for `grey_window` under `variable_name` (its first 8 bytes).
WriteResult write_85s(const std::string& path, const std::string& variable_name,
                      const GreyWindow& grey_window);

// The calculator file that `path`'s extension names (.85S unless it names
// .85i, .86S or .86i), for the window of levels 0..7. A PIC (one bit) takes
// the levels down to black and white with `dither`.
WriteResult write_calc_file(const std::string& path, const std::string& variable_name,
                            const GreyWindow& grey_window, Dither dither);
// The kind write_calc_file writes for `path`.
CalcKind output_kind(const std::string& path);

// The LCD calibration chart (image/lcd_chart.h) as a .85S file, variable CHART.
WriteResult write_chart(const std::string& path);

// `height` rows of `width` pixels of `channels` bytes (1 grey, 3 RGB) as a PNG file.
WriteResult write_png(const std::string& path, int width, int height, int channels,
                      const std::uint8_t* pixels);

// A 320x200 frame of palette indices as an RGB PNG, each pixel `scale` times.
WriteResult write_frame_png(const std::string& path, const std::uint8_t* frame, const Palette& palette,
                            int scale);

// The frame on the display, in the palette on the display, as DIR/NAME at
// twice its size; nothing (and ok) when DIR is empty.
WriteResult save_screenshot(const std::string& dir, const char* name);
