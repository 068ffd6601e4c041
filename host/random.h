// The C runtime's linear congruential generator, one state per thread. Patterns that seed it
// per sample depend on exactly this sequence, so the platform's own rand is never used.
#pragma once

#include <cstdint>

namespace hostrand {
inline thread_local uint32_t crtState = 1;
}

// Sets the calling thread's state.
inline void CrtSrand(uint32_t seed) { hostrand::crtState = seed; }

// state = state * 214013 + 2531011 (mod 2^32); the draw is bits 16..30, 0..32767.
inline int CrtRand() {
    hostrand::crtState = hostrand::crtState * 214013u + 2531011u;
    return static_cast<int>((hostrand::crtState >> 16) & 0x7FFFu);
}

constexpr int CRT_RAND_MAX = 0x7FFF;

// The cell hash that seeds the generator: n*(n*n*k + 789221) in wrapping 32-bit arithmetic,
// with k = 15731 (571 for the particle term of the coordinate mapping).
constexpr int32_t CellHash(int32_t n, uint32_t k = 15731u) {
    const uint32_t u = static_cast<uint32_t>(n);
    return static_cast<int32_t>(u * (u * u * k + 789221u));
}
