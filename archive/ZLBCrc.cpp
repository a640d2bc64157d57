#include "archive/ZLBCrc.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)

#define ZLB_CLMUL __attribute__((target("pclmul,sse4.1")))

ZLB_CLMUL inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Lane * x^distance (the two halves of K) folded onto Next.
ZLB_CLMUL inline __m128i FoldLane(__m128i lane, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// Folds a run of at least 64 bytes, a multiple of 16 long, into the (uncomplemented) CRC:
// four 128-bit lanes folded 64 bytes at a time, then into one lane, then 16 bytes at a time,
// reduced to 64 bits and by Barrett reduction to 32. The constants are x^n mod P for the
// fold distances and the Barrett pair for P(x) = 0x1DB710641, all bit-reflected.
ZLB_CLMUL uint32_t Fold(const uint8_t* data, size_t count, uint32_t crc) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(data + 16);
  __m128i x3 = Load(data + 32);
  __m128i x4 = Load(data + 48);
  data += 64;
  count -= 64;
  while (count >= 64) {
    x1 = FoldLane(x1, k1k2, Load(data));
    x2 = FoldLane(x2, k1k2, Load(data + 16));
    x3 = FoldLane(x3, k1k2, Load(data + 32));
    x4 = FoldLane(x4, k1k2, Load(data + 48));
    data += 64;
    count -= 64;
  }
  x1 = FoldLane(x1, k3k4, x2);
  x1 = FoldLane(x1, k3k4, x3);
  x1 = FoldLane(x1, k3k4, x4);
  while (count >= 16) {
    x1 = FoldLane(x1, k3k4, Load(data));
    data += 16;
    count -= 16;
  }
  // 128 bits to 64.
  x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), x2);
  // Barrett reduction to 32 bits.
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), barrett, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool HasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

#endif

}  // namespace

uint32_t ZLBCrc32(uint32_t crc, const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
  if (count >= 64 && HasCarrylessMultiply()) {
    const size_t run = count & ~static_cast<size_t>(15);
    crc = ~Fold(bytes, run, ~crc);
    bytes += run;
    count -= run;
  }
#endif
  return static_cast<uint32_t>(crc32_z(crc, bytes, count));
}
