// Sanitizer defaults built into every fuzz program (ASAN_OPTIONS and
// LSAN_OPTIONS still override them). Without sanitizers nothing calls these.
//
// Allocation and free stacks are kept two frames deep: the system's image
// libraries are built without frame pointers, so a deeper fast unwind
// through them reads stack data as return addresses, and almost every new
// input then adds new "stacks" to the sanitizer's stack store, which is
// never freed. A long picture run grew by about 3 KB an input that way, to
// gigabytes. The stack of a fault itself is unwound in full; for deeper
// allocation stacks, replay the input with ASAN_OPTIONS=malloc_context_size=30
// (or fast_unwind_on_malloc=0, flat but about three times slower).
extern "C" const char* __asan_default_options() { return "malloc_context_size=2"; }

// libheif's AV1 plugin hands dav1d an empty buffer for an AVIF whose coded
// data is empty and does not release it when dav1d refuses it: 40 bytes
// for each such file, inside the libraries.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }
