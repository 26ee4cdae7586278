#include "measurement/SampleKernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Tavric::SampleKernels {

namespace {

struct SideMasks {
  uint64_t Above = 0;  // bit i: sample i above the band
  uint64_t Below = 0;
};

SideMasks Sides(const int16_t* p, size_t count, int32_t high) {
  SideMasks masks;
  for (size_t i = 0; i < count; ++i) {
    masks.Above |= uint64_t{p[i] > high} << i;
    masks.Below |= uint64_t{p[i] < -high} << i;
  }
  return masks;
}

SideMasks Sides64Portable(const int16_t* p, int32_t high) {
  return Sides(p, 64, high);
}

// The samples of one side's stretches: from a sample on `here`'s side up to the next sample on
// the other side, samples inside the band keeping the side. `carriedIn` says a stretch
// continues from the previous word. Runs of samples not on the other side start off `here`'s
// side until their first sample on it; the stretch from such a run's start through samples
// inside the band is found by one addition, whose carry ripples along it and stops at the
// first sample outside the band.
inline uint64_t SideStretches(uint64_t here, uint64_t other, uint64_t carriedIn) {
  const uint64_t open = ~other;
  const uint64_t inside = ~(here | other);
  const uint64_t starts = open & ~((open << 1) | carriedIn) & inside;
  const uint64_t before = ((inside + starts) ^ inside) & inside;
  return open & ~before;
}

// Side of the band the signal was last seen on: above, below, or inside (only before the first
// exit). The first sample sets it and never counts; each exit changes it, so the count is the
// number of changes over the buffer, found 64 samples at a time on bit masks.
template <SideMasks (*Sides64)(const int16_t*, int32_t)>
[[gnu::always_inline]] inline int32_t CountSideChangesWith(std::span<const int16_t> samples, int32_t high) {
  uint64_t wasBelow = samples[0] < -high ? 1 : 0;
  uint64_t wasAbove = samples[0] > high ? 1 : 0;
  int32_t count = 0;
  const int16_t* p = samples.data();
  for (size_t left = samples.size(); left > 0;) {
    const size_t take = std::min<size_t>(left, 64);
    const SideMasks masks = take == 64 ? Sides64(p, high) : Sides(p, take, high);
    const uint64_t below = SideStretches(masks.Below, masks.Above, wasBelow);
    uint64_t changes = below ^ ((below << 1) | wasBelow);
    uint64_t above = ~below;  // once outside the band the signal is on one side or the other
    if ((wasAbove | wasBelow) == 0) {
      above = SideStretches(masks.Above, masks.Below, wasAbove);
      changes |= above ^ ((above << 1) | wasAbove);
    }
    count += std::popcount(changes);
    wasBelow = below >> 63;
    wasAbove = above >> 63;
    p += take;
    left -= take;
  }
  return count;
}

SampleRange CopyWithExtremesPortable(const std::byte* data, int16_t* samples, int32_t n) {
  std::memcpy(samples, data, static_cast<size_t>(n) * 2);
  SampleRange range;
  for (int32_t i = 0; i < n; ++i) {
    range.MinSample = std::min<int32_t>(range.MinSample, samples[i]);
    range.MaxSample = std::max<int32_t>(range.MaxSample, samples[i]);
  }
  return range;
}

int32_t CountSideChangesPortable(std::span<const int16_t> samples, int32_t high) {
  return CountSideChangesWith<Sides64Portable>(samples, high);
}

#if defined(__x86_64__)

SideMasks Sides64Sse2(const int16_t* p, int32_t high) {
  const __m128i above = _mm_set1_epi16(static_cast<int16_t>(high));
  const __m128i below = _mm_set1_epi16(static_cast<int16_t>(-high));
  SideMasks masks;
  for (int k = 0; k < 4; ++k) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 8));
    const auto bitsAbove = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpgt_epi16(a, above), _mm_cmpgt_epi16(b, above))));
    const auto bitsBelow = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmplt_epi16(a, below), _mm_cmplt_epi16(b, below))));
    masks.Above |= uint64_t{bitsAbove} << (16 * k);
    masks.Below |= uint64_t{bitsBelow} << (16 * k);
  }
  return masks;
}

int32_t CountSideChangesSse2(std::span<const int16_t> samples, int32_t high) {
  return CountSideChangesWith<Sides64Sse2>(samples, high);
}

SampleRange CopyWithExtremesSse2(const std::byte* data, int16_t* samples, int32_t n) {
  __m128i minimum = _mm_setzero_si128();
  __m128i maximum = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + i), v);
    minimum = _mm_min_epi16(minimum, v);
    maximum = _mm_max_epi16(maximum, v);
  }
  alignas(16) std::array<int16_t, 16> lanes;
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), minimum);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data() + 8), maximum);
  SampleRange range = CopyWithExtremesPortable(data + 2 * i, samples + i, n - i);
  range.MinSample = std::min<int32_t>(range.MinSample, *std::min_element(lanes.begin(), lanes.begin() + 8));
  range.MaxSample = std::max<int32_t>(range.MaxSample, *std::max_element(lanes.begin() + 8, lanes.end()));
  return range;
}

// One bit per 16-bit lane of x, then of y. packs works within 128-bit halves; the permute puts
// the 32 bytes back in sample order.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline uint32_t PackedSigns(__m256i x, __m256i y) {
  return static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(x, y), 0xD8)));
}

[[gnu::target("avx2,popcnt")]] SideMasks Sides64Avx2(const int16_t* p, int32_t high) {
  const __m256i above = _mm256_set1_epi16(static_cast<int16_t>(high));
  const __m256i below = _mm256_set1_epi16(static_cast<int16_t>(-high));
  SideMasks masks;
  for (int k = 0; k < 2; ++k) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k + 16));
    masks.Above |= uint64_t{PackedSigns(_mm256_cmpgt_epi16(a, above), _mm256_cmpgt_epi16(b, above))}
                   << (32 * k);
    masks.Below |= uint64_t{PackedSigns(_mm256_cmpgt_epi16(below, a), _mm256_cmpgt_epi16(below, b))}
                   << (32 * k);
  }
  return masks;
}

[[gnu::target("avx2,popcnt")]] int32_t CountSideChangesAvx2(std::span<const int16_t> samples, int32_t high) {
  return CountSideChangesWith<Sides64Avx2>(samples, high);
}

[[gnu::target("avx2,popcnt")]] SampleRange CopyWithExtremesAvx2(const std::byte* data, int16_t* samples,
                                                                int32_t n) {
  __m256i minimum = _mm256_setzero_si256();
  __m256i maximum = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 2 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + i), v);
    minimum = _mm256_min_epi16(minimum, v);
    maximum = _mm256_max_epi16(maximum, v);
  }
  alignas(32) std::array<int16_t, 32> lanes;
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data()), minimum);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data() + 16), maximum);
  SampleRange range = CopyWithExtremesPortable(data + 2 * i, samples + i, n - i);
  range.MinSample = std::min<int32_t>(range.MinSample, *std::min_element(lanes.begin(), lanes.begin() + 16));
  range.MaxSample = std::max<int32_t>(range.MaxSample, *std::max_element(lanes.begin() + 16, lanes.end()));
  return range;
}

[[gnu::target("avx512f,avx512bw,popcnt")]] SideMasks Sides64Avx512(const int16_t* p, int32_t high) {
  const __m512i above = _mm512_set1_epi16(static_cast<int16_t>(high));
  const __m512i below = _mm512_set1_epi16(static_cast<int16_t>(-high));
  const __m512i a = _mm512_loadu_si512(p);
  const __m512i b = _mm512_loadu_si512(p + 32);
  SideMasks masks;
  masks.Above = uint64_t{_mm512_cmpgt_epi16_mask(a, above)} | uint64_t{_mm512_cmpgt_epi16_mask(b, above)}
                                                                  << 32;
  masks.Below = uint64_t{_mm512_cmplt_epi16_mask(a, below)} | uint64_t{_mm512_cmplt_epi16_mask(b, below)}
                                                                  << 32;
  return masks;
}

[[gnu::target("avx512f,avx512bw,popcnt")]] int32_t CountSideChangesAvx512(std::span<const int16_t> samples,
                                                                          int32_t high) {
  return CountSideChangesWith<Sides64Avx512>(samples, high);
}

[[gnu::target("avx512f,avx512bw,popcnt")]] SampleRange CopyWithExtremesAvx512(const std::byte* data,
                                                                              int16_t* samples, int32_t n) {
  __m512i minimum = _mm512_setzero_si512();
  __m512i maximum = _mm512_setzero_si512();
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m512i v = _mm512_loadu_si512(data + 2 * i);
    _mm512_storeu_si512(samples + i, v);
    minimum = _mm512_min_epi16(minimum, v);
    maximum = _mm512_max_epi16(maximum, v);
  }
  alignas(64) std::array<int16_t, 64> lanes;
  _mm512_store_si512(lanes.data(), minimum);
  _mm512_store_si512(lanes.data() + 32, maximum);
  SampleRange range = CopyWithExtremesPortable(data + 2 * i, samples + i, n - i);
  range.MinSample = std::min<int32_t>(range.MinSample, *std::min_element(lanes.begin(), lanes.begin() + 32));
  range.MaxSample = std::max<int32_t>(range.MaxSample, *std::max_element(lanes.begin() + 32, lanes.end()));
  return range;
}

constexpr std::array<Kernel, 4> Kernels{{
    {"portable", CopyWithExtremesPortable, CountSideChangesPortable},
    {"SSE2", CopyWithExtremesSse2, CountSideChangesSse2},
    {"AVX2", CopyWithExtremesAvx2, CountSideChangesAvx2},
    {"AVX-512", CopyWithExtremesAvx512, CountSideChangesAvx512},
}};

size_t SupportedCount() {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("popcnt")) return 2;
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? 4 : 3;
}

#else

constexpr std::array<Kernel, 1> Kernels{{{"portable", CopyWithExtremesPortable, CountSideChangesPortable}}};

size_t SupportedCount() {
  return 1;
}

#endif

}  // namespace

std::span<const Kernel> Supported() {
  static const size_t count = SupportedCount();
  return {Kernels.data(), count};
}

const Kernel& Fastest() {
  static const Kernel& fastest = Supported().back();
  return fastest;
}

}  // namespace Tavric::SampleKernels
