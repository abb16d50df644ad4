/* Preloaded into the real program to make one allocation size fail, so the
   "no memory" path runs as users would meet it. */
#define _GNU_SOURCE
#include <stdlib.h>

extern void* __libc_malloc(size_t size);

void* malloc(size_t size) {
    static long fail_size = -2;
    if (fail_size == -2) {
        const char* env = getenv("TINTCROP_FAIL_MALLOC_SIZE");
        fail_size = env ? atol(env) : -1;
    }
    if ((long)size == fail_size) return NULL;
    return __libc_malloc(size);
}
