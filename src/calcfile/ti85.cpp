#include "calcfile/ti85.h"

GreyWindow screen_grey_window(const std::uint8_t* screen) { return {screen + 69 * 320 + 97, 320}; }
WriteResult write_85s(const std::string&, const std::string&, const GreyWindow&) {
    return {write_cannot_open, "not written yet"};
}
