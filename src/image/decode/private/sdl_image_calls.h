/*
 * Sends the listed SDL and SDL_image names through a single library object, under their usual
 * spelling. Both SDL headers come first so that the macros cannot alter their declarations.
 */
#pragma once
// The SDL and SDL_image calls of the decoders, through libraries opened on
// the first picture that needs them (base/lazy_library.h).
#include <SDL.h>
#include <SDL_image.h>

#include "base/lazy_library.h"

inline LazyLibrary sdl_image_library{"libSDL2_image-2.0.so.0"};

// These loaders leave the stream open whether or not they succeed, so the caller still has to
// close it.
#define IMG_LoadBMP_RW TINTCROP_LAZY_CALL(sdl_image_library, IMG_LoadBMP_RW)
#define IMG_LoadGIF_RW TINTCROP_LAZY_CALL(sdl_image_library, IMG_LoadGIF_RW)
#define IMG_LoadJPG_RW TINTCROP_LAZY_CALL(sdl_image_library, IMG_LoadJPG_RW)
#define IMG_LoadPNG_RW TINTCROP_LAZY_CALL(sdl_image_library, IMG_LoadPNG_RW)
#define IMG_LoadTIF_RW TINTCROP_LAZY_CALL(sdl_image_library, IMG_LoadTIF_RW)
#define IMG_LoadWEBP_RW TINTCROP_LAZY_CALL(sdl_image_library, IMG_LoadWEBP_RW)
// SDL_image's own SDL: opening it opens SDL.
#define SDL_AllocRW TINTCROP_LAZY_CALL(sdl_image_library, SDL_AllocRW)
#define SDL_ConvertSurfaceFormat TINTCROP_LAZY_CALL(sdl_image_library, SDL_ConvertSurfaceFormat)
// Frees only the SDL_RWops structure and does not run its close callback; SDL_RWclose does run it.
#define SDL_FreeRW TINTCROP_LAZY_CALL(sdl_image_library, SDL_FreeRW)
#define SDL_FreeSurface TINTCROP_LAZY_CALL(sdl_image_library, SDL_FreeSurface)
#define SDL_GetColorKey TINTCROP_LAZY_CALL(sdl_image_library, SDL_GetColorKey)
#define SDL_GetError TINTCROP_LAZY_CALL(sdl_image_library, SDL_GetError)
#define SDL_GetRGBA TINTCROP_LAZY_CALL(sdl_image_library, SDL_GetRGBA)
#define SDL_LockSurface TINTCROP_LAZY_CALL(sdl_image_library, SDL_LockSurface)
// The stream reads the caller's memory in place, so that memory must stay until the stream is
// closed.
#define SDL_RWFromConstMem TINTCROP_LAZY_CALL(sdl_image_library, SDL_RWFromConstMem)
#define SDL_RWclose TINTCROP_LAZY_CALL(sdl_image_library, SDL_RWclose)
#define SDL_SetError TINTCROP_LAZY_CALL(sdl_image_library, SDL_SetError)
