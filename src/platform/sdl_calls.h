/*
 * Lets the window code use SDL's usual function names while each one listed goes through a single
 * library object. SDL.h has to be included above the macros, or its own declarations would be
 * rewritten by them. An SDL function missing from the list still compiles, but as a direct
 * reference that makes the program need SDL at link time, so a newly used function needs its own
 * macro here.
 */
#pragma once
// The window's SDL and X11 calls, through the libraries opened when the
// window first needs them (base/lazy_library.h). SDL_syswm.h, which brings
// X11's headers, is sdl_platform.cpp's alone, and its call is named there.
#include <SDL.h>

#include "base/lazy_library.h"

// Shared by all files that include this header, as an inline variable has one definition
// program-wide.
inline LazyLibrary sdl_library{"libSDL2-2.0.so.0"};

#define SDL_CreateRenderer TINTCROP_LAZY_CALL(sdl_library, SDL_CreateRenderer)
#define SDL_CreateTexture TINTCROP_LAZY_CALL(sdl_library, SDL_CreateTexture)
#define SDL_CreateWindow TINTCROP_LAZY_CALL(sdl_library, SDL_CreateWindow)
#define SDL_DestroyRenderer TINTCROP_LAZY_CALL(sdl_library, SDL_DestroyRenderer)
#define SDL_DestroyTexture TINTCROP_LAZY_CALL(sdl_library, SDL_DestroyTexture)
#define SDL_DestroyWindow TINTCROP_LAZY_CALL(sdl_library, SDL_DestroyWindow)
#define SDL_GetCurrentVideoDriver TINTCROP_LAZY_CALL(sdl_library, SDL_GetCurrentVideoDriver)
#define SDL_GetDisplayUsableBounds TINTCROP_LAZY_CALL(sdl_library, SDL_GetDisplayUsableBounds)
// The text describes the latest failure, so read it before another SDL call can replace it.
#define SDL_GetError TINTCROP_LAZY_CALL(sdl_library, SDL_GetError)
#define SDL_GetPerformanceCounter TINTCROP_LAZY_CALL(sdl_library, SDL_GetPerformanceCounter)
// Turns counter differences into seconds: 500 ticks at 1000 per second is 0.5 s.
#define SDL_GetPerformanceFrequency TINTCROP_LAZY_CALL(sdl_library, SDL_GetPerformanceFrequency)
#define SDL_GetRendererInfo TINTCROP_LAZY_CALL(sdl_library, SDL_GetRendererInfo)
// Measures in pixels, while SDL_GetWindowSize uses window units; at a display scale of 2, a
// 640-unit width can be 1280 pixels.
#define SDL_GetRendererOutputSize TINTCROP_LAZY_CALL(sdl_library, SDL_GetRendererOutputSize)
#define SDL_GetWindowDisplayMode TINTCROP_LAZY_CALL(sdl_library, SDL_GetWindowDisplayMode)
#define SDL_GetWindowFlags TINTCROP_LAZY_CALL(sdl_library, SDL_GetWindowFlags)
#define SDL_GetWindowID TINTCROP_LAZY_CALL(sdl_library, SDL_GetWindowID)
#define SDL_GetWindowSize TINTCROP_LAZY_CALL(sdl_library, SDL_GetWindowSize)
#define SDL_InitSubSystem TINTCROP_LAZY_CALL(sdl_library, SDL_InitSubSystem)
#define SDL_IntersectRect TINTCROP_LAZY_CALL(sdl_library, SDL_IntersectRect)
// The locked memory is for writing only, and its row pitch may exceed the width in bytes, so step
// rows by the pitch.
#define SDL_LockTexture TINTCROP_LAZY_CALL(sdl_library, SDL_LockTexture)
#define SDL_QuitSubSystem TINTCROP_LAZY_CALL(sdl_library, SDL_QuitSubSystem)
#define SDL_RenderClear TINTCROP_LAZY_CALL(sdl_library, SDL_RenderClear)
#define SDL_RenderCopy TINTCROP_LAZY_CALL(sdl_library, SDL_RenderCopy)
#define SDL_RenderPresent TINTCROP_LAZY_CALL(sdl_library, SDL_RenderPresent)
// Read before SDL_RenderPresent, after which the back buffer's contents are undefined.
#define SDL_RenderReadPixels TINTCROP_LAZY_CALL(sdl_library, SDL_RenderReadPixels)
#define SDL_SetHint TINTCROP_LAZY_CALL(sdl_library, SDL_SetHint)
#define SDL_SetRenderDrawColor TINTCROP_LAZY_CALL(sdl_library, SDL_SetRenderDrawColor)
#define SDL_SetWindowFullscreen TINTCROP_LAZY_CALL(sdl_library, SDL_SetWindowFullscreen)
#define SDL_SetWindowMinimumSize TINTCROP_LAZY_CALL(sdl_library, SDL_SetWindowMinimumSize)
#define SDL_SetWindowTitle TINTCROP_LAZY_CALL(sdl_library, SDL_SetWindowTitle)
#define SDL_UnlockTexture TINTCROP_LAZY_CALL(sdl_library, SDL_UnlockTexture)
#define SDL_GetMouseState TINTCROP_LAZY_CALL(sdl_library, SDL_GetMouseState)
#define SDL_PollEvent TINTCROP_LAZY_CALL(sdl_library, SDL_PollEvent)
// Takes milliseconds and returns 0 when the time runs out with no event.
#define SDL_WaitEventTimeout TINTCROP_LAZY_CALL(sdl_library, SDL_WaitEventTimeout)
