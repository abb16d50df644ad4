#pragma once
// Where the off-screen block comes from. The program uses the heap; tests
// replace these to count blocks or to have the heap refuse one.
#include <cstddef>

// The block is 65,535 bytes, the largest a 16-bit size can ask for; only its
// first 64,000 are ever touched.
inline constexpr std::size_t screen_block_bytes = 65535;

extern void* (*screen_block_allocate)(std::size_t bytes);
extern void (*screen_block_release)(void* block);
