/*
 * Turns plain libheif calls into calls through one shared library object, so units that include it
 * need no special syntax. heif.h has to come before the macros, or they would rewrite its
 * declarations. A macro is not expanded again inside its own expansion, so the inner name still
 * reaches the macro as the function's own. A libheif function without a line here stays an
 * ordinary symbol for the linker to find.
 */
#pragma once
// libheif's calls, through the library (and its codecs) opened on the first
// HEIC or AVIF picture (base/lazy_library.h).
#include <libheif/heif.h>

#include "base/lazy_library.h"

// Inline, so all units that include this share one object.
inline LazyLibrary heif_library{"libheif.so.1"};

#define heif_context_alloc TINTCROP_LAZY_CALL(heif_library, heif_context_alloc)
#define heif_context_free TINTCROP_LAZY_CALL(heif_library, heif_context_free)
#define heif_context_get_primary_image_handle                                                                \
    TINTCROP_LAZY_CALL(heif_library, heif_context_get_primary_image_handle)
// The context keeps pointing at the caller's bytes, which must therefore outlive it.
#define heif_context_read_from_memory_without_copy                                                           \
    TINTCROP_LAZY_CALL(heif_library, heif_context_read_from_memory_without_copy)
#define heif_context_set_maximum_image_size_limit                                                            \
    TINTCROP_LAZY_CALL(heif_library, heif_context_set_maximum_image_size_limit)
#define heif_decode_image TINTCROP_LAZY_CALL(heif_library, heif_decode_image)
#define heif_decoding_options_alloc TINTCROP_LAZY_CALL(heif_library, heif_decoding_options_alloc)
#define heif_decoding_options_free TINTCROP_LAZY_CALL(heif_library, heif_decoding_options_free)
// Gives the meaningful bits of a sample, not its storage: 10 for a 10-bit channel kept in 16 bits.
#define heif_image_get_bits_per_pixel_range                                                                  \
    TINTCROP_LAZY_CALL(heif_library, heif_image_get_bits_per_pixel_range)
#define heif_image_get_height TINTCROP_LAZY_CALL(heif_library, heif_image_get_height)
#define heif_image_get_plane_readonly TINTCROP_LAZY_CALL(heif_library, heif_image_get_plane_readonly)
#define heif_image_get_width TINTCROP_LAZY_CALL(heif_library, heif_image_get_width)
#define heif_image_handle_get_height TINTCROP_LAZY_CALL(heif_library, heif_image_handle_get_height)
#define heif_image_handle_get_width TINTCROP_LAZY_CALL(heif_library, heif_image_handle_get_width)
#define heif_image_handle_has_alpha_channel                                                                  \
    TINTCROP_LAZY_CALL(heif_library, heif_image_handle_has_alpha_channel)
#define heif_image_handle_release TINTCROP_LAZY_CALL(heif_library, heif_image_handle_release)
#define heif_image_release TINTCROP_LAZY_CALL(heif_library, heif_image_release)
