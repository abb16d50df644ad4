#include "base/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void cannot_load(const char* what) {
    std::fprintf(stderr, "tintcrop: %s\n", what != nullptr ? what : "a library could not be loaded");
    std::exit(127);
}

void* opened(LazyLibrary& library) {
    void* handle = library.handle.load(std::memory_order_acquire);
    if (handle != nullptr) return handle;
    // Opening twice from two threads gives the same handle. Global, so
    // that the libraries it brings are found by name as before.
    handle = dlopen(library.soname, RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) cannot_load(dlerror());
    library.handle.store(handle, std::memory_order_release);
    return handle;
}

} // namespace

void lazy_open(LazyLibrary& library) { opened(library); }

void* lazy_symbol(LazyLibrary& library, const char* name) {
    void* function = dlsym(opened(library), name);
    if (function == nullptr) cannot_load(dlerror());
    return function;
}
