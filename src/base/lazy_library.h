#pragma once
// Shared libraries opened on their first call rather than at start-up: the
// window's SDL and X11, SDL_image, libheif, the link's libticalcs and the
// dozens of libraries below them, which a run without a screen reading a JPEG never calls but
// whose loading took most of its start. A header of a room's calls (for
// example platform/sdl_calls.h) names each function it uses as
// TINTCROP_LAZY_CALL(library, name) after the library's own header, so call
// sites stay as written; each call site looks its function up once. A
// library or function that cannot be found ends the program with the
// loader's words and status 127, as a missing library did before.
#include <atomic>

struct LazyLibrary {
    const char* soname;
    std::atomic<void*> handle{nullptr};
};

// Opens `library` if it is not yet open (for libraries it brings whose
// own calls are looked up by name).
void lazy_open(LazyLibrary& library);
// The address of `name` in `library`, opening the library the first time.
void* lazy_symbol(LazyLibrary& library, const char* name);

#define TINTCROP_LAZY_CALL(library, name)                                                                    \
    ([]() noexcept {                                                                                         \
        static const auto function = reinterpret_cast<decltype(&::name)>(lazy_symbol(library, #name));       \
        return function;                                                                                     \
    }())
