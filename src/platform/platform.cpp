#include "platform/platform.h"
namespace { Platform* current = nullptr; }
Platform& platform() { return *current; }
void set_platform(Platform* p) { current = p; }
bool quit_requested() { return false; }
void request_quit() {}
void install_quit_signals() {}
std::unique_ptr<Platform> make_sdl_platform() { return nullptr; }
