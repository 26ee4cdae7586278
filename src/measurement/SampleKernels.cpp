#include "measurement/SampleKernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Tavric::SampleKernels {

namespace {

// The samples go in blocks whose side masks stay in the first-level cache (a second of sound is
// one block): the first pass finds the extremes of a block and writes one bit per sample for
// each side of the band, 32 samples to a mask word; the second counts the changes of side on
// those masks.
constexpr size_t GroupSamples = 32;
constexpr size_t BlockSamples = 65536;
constexpr size_t BlockGroups = BlockSamples / GroupSamples;
// The second pass takes eight 64-bit words (sixteen groups) at a time; masks past the last
// sample are zero, samples inside the band, which change nothing.
constexpr size_t StepGroups = 16;

void Widen(SampleRange& range, SampleRange part) {
  range.MinSample = std::min(range.MinSample, part.MinSample);
  range.MaxSample = std::max(range.MaxSample, part.MaxSample);
}

int16_t SampleAt(const std::byte* data, size_t i) {
  int16_t sample;
  std::memcpy(&sample, data + 2 * i, sizeof sample);
  return sample;
}

// Up to one group, a sample at a time: the portable first pass and every version's last group.
[[gnu::always_inline]] inline SampleRange PassOneTail(const std::byte* in, size_t count, SampleBand band,
                                                      uint32_t& above, uint32_t& below) {
  SampleRange range;
  above = 0;
  below = 0;
  for (size_t i = 0; i < count; ++i) {
    const int16_t s = SampleAt(in, i);
    range.MinSample = std::min<int32_t>(range.MinSample, s);
    range.MaxSample = std::max<int32_t>(range.MaxSample, s);
    above |= uint32_t{s > band.Above} << i;
    below |= uint32_t{s < band.Below} << i;
  }
  return range;
}

SampleRange PassOnePortable(const std::byte* in, size_t groups, SampleBand band, uint32_t* above,
                            uint32_t* below) {
  SampleRange range;
  for (size_t g = 0; g < groups; ++g) {
    Widen(range, PassOneTail(in + 2 * GroupSamples * g, GroupSamples, band, above[g], below[g]));
  }
  return range;
}

// The second pass rests on one observation. Let s_i be 1 when the last sample outside the band
// up to sample i lies above it. Then s_i = A_i | (~B_i & s_(i-1)) for the masks A (above) and
// B (below): the carry out of bit i in the sum A + ~B + s_(-1), where A generates a carry and
// ~B lets one through. Where sample i lies outside the band, A_i ^ ~B_i is 0, so bit i of the
// sum is s_(i-1), the side before it, and sample i changes the side when
// (A_i & ~sum_i) | (B_i & sum_i). The whole buffer is one long addition, a word at a time with
// the carry handed on.
// Two groups as one word, the first in the low half: the measurement core runs on
// little-endian machines only.
inline uint64_t Word(const uint32_t* groups, size_t w) {
  uint64_t word;
  std::memcpy(&word, groups + 2 * w, sizeof word);
  return word;
}

[[gnu::always_inline]] inline int32_t PassTwoScalar(const uint32_t* above, const uint32_t* below,
                                                    size_t words, uint64_t& carry) {
  int32_t count = 0;
  for (size_t w = 0; w < words; ++w) {
    const uint64_t a = Word(above, w);
    const uint64_t b = Word(below, w);
    const uint64_t partial = a + ~b;
    const uint64_t sum = partial + carry;
    carry = uint64_t{partial < a} | uint64_t{sum < partial};
    count += std::popcount((a & ~sum) | (b & sum));
  }
  return count;
}

// Sets `lastAbove` (the side before the first sample, s_(-1) above) once the block holds a
// sample outside the band: the side that makes the first such sample no change when it is the
// buffer's first sample, and a change when the buffer started inside the band. The words go
// eight at a time, a branch for each eight, so that a long quiet start is passed over quickly.
bool FindStartingSide(const uint32_t* above, const uint32_t* below, size_t words, bool atStart,
                      uint64_t& lastAbove) {
  for (size_t first = 0; first < words; first += StepGroups / 2) {
    uint64_t any = 0;
    for (size_t w = first; w < first + StepGroups / 2; ++w) any |= Word(above, w) | Word(below, w);
    if (any == 0) continue;
    for (size_t w = first;; ++w) {
      const uint64_t outside = Word(above, w) | Word(below, w);
      if (outside == 0) continue;
      const bool firstAbove = (Word(above, w) & (outside & (0 - outside))) != 0;
      const bool isFirstSample = atStart && w == 0 && (outside & 1) != 0;
      lastAbove = firstAbove == isFirstSample ? 1 : 0;
      return true;
    }
  }
  return false;
}

template <auto PassOne, auto PassTwo>
[[gnu::always_inline]] inline SampleCount CountWith(const std::byte* data, size_t n, SampleBand band) {
  alignas(64) std::array<uint32_t, BlockGroups> above;
  alignas(64) std::array<uint32_t, BlockGroups> below;
  SampleCount result;
  uint64_t lastAbove = 0;
  bool sideKnown = false;
  for (size_t done = 0; done < n; done += BlockSamples) {
    const size_t take = std::min(n - done, BlockSamples);
    const std::byte* in = data + 2 * done;
    size_t groups = take / GroupSamples;
    SampleRange blockRange = PassOne(in, groups, band, above.data(), below.data());
    if (const size_t rest = take % GroupSamples; rest != 0) {
      Widen(blockRange,
            PassOneTail(in + 2 * GroupSamples * groups, rest, band, above[groups], below[groups]));
      ++groups;
    }
    Widen(result.Range, blockRange);
    // Extremes within the band: no sample left it, so nothing changes (a quiet second ends here).
    if (blockRange.MinSample >= band.Below && blockRange.MaxSample <= band.Above) continue;
    const size_t padded = std::min((groups + StepGroups - 1) / StepGroups * StepGroups, BlockGroups);
    std::fill(above.begin() + static_cast<std::ptrdiff_t>(groups),
              above.begin() + static_cast<std::ptrdiff_t>(padded), 0u);
    std::fill(below.begin() + static_cast<std::ptrdiff_t>(groups),
              below.begin() + static_cast<std::ptrdiff_t>(padded), 0u);
    if (!sideKnown) {
      sideKnown = FindStartingSide(above.data(), below.data(), padded / 2, done == 0, lastAbove);
      if (!sideKnown) continue;  // all inside the band: no change
    }
    result.CrossingCount += PassTwo(above.data(), below.data(), padded / 2, lastAbove);
  }
  return result;
}

SampleCount CountPortable(const std::byte* data, size_t n, SampleBand band) {
  return CountWith<PassOnePortable, PassTwoScalar>(data, n, band);
}

#if defined(__x86_64__)

// The extremes among the lanes of a running minimum and maximum, starting at 0.
template <typename Vector>
[[gnu::always_inline]] inline SampleRange LaneExtremes(const Vector& minimum, const Vector& maximum) {
  constexpr size_t Lanes = sizeof(Vector) / sizeof(int16_t);
  alignas(64) std::array<int16_t, 2 * Lanes> lanes;
  std::memcpy(lanes.data(), &minimum, sizeof minimum);
  std::memcpy(lanes.data() + Lanes, &maximum, sizeof maximum);
  return {std::min<int32_t>(0, *std::min_element(lanes.begin(), lanes.begin() + Lanes)),
          std::max<int32_t>(0, *std::max_element(lanes.begin() + Lanes, lanes.end()))};
}

SampleRange PassOneSse2(const std::byte* in, size_t groups, SampleBand band, uint32_t* above,
                        uint32_t* below) {
  const __m128i high = _mm_set1_epi16(band.Above);
  const __m128i low = _mm_set1_epi16(band.Below);
  __m128i minimum = _mm_setzero_si128();
  __m128i maximum = _mm_setzero_si128();
  for (size_t g = 0; g < groups; ++g) {
    __m128i v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * GroupSamples * g + 16 * k));
      minimum = _mm_min_epi16(minimum, v[k]);
      maximum = _mm_max_epi16(maximum, v[k]);
    }
    const auto signs = [](__m128i x, __m128i y) {
      return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(x, y)));
    };
    above[g] = signs(_mm_cmpgt_epi16(v[0], high), _mm_cmpgt_epi16(v[1], high)) |
               signs(_mm_cmpgt_epi16(v[2], high), _mm_cmpgt_epi16(v[3], high)) << 16;
    below[g] = signs(_mm_cmplt_epi16(v[0], low), _mm_cmplt_epi16(v[1], low)) |
               signs(_mm_cmplt_epi16(v[2], low), _mm_cmplt_epi16(v[3], low)) << 16;
  }
  return LaneExtremes(minimum, maximum);
}

SampleCount CountSse2(const std::byte* data, size_t n, SampleBand band) {
  return CountWith<PassOneSse2, PassTwoScalar>(data, n, band);
}

// One bit per 16-bit lane of x, then of y. packs works within 128-bit halves; the permute puts
// the 32 bytes back in sample order.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline uint32_t PackedSigns(__m256i x, __m256i y) {
  return static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(x, y), 0xD8)));
}

// The masks of the group at `in`, its samples folded into the running extremes.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline void GroupAvx2(const std::byte* in, __m256i high,
                                                                         __m256i low, __m256i& minimum,
                                                                         __m256i& maximum, uint32_t& above,
                                                                         uint32_t& below) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
  minimum = _mm256_min_epi16(minimum, _mm256_min_epi16(a, b));
  maximum = _mm256_max_epi16(maximum, _mm256_max_epi16(a, b));
  above = PackedSigns(_mm256_cmpgt_epi16(a, high), _mm256_cmpgt_epi16(b, high));
  below = PackedSigns(_mm256_cmpgt_epi16(low, a), _mm256_cmpgt_epi16(low, b));
}

[[gnu::target("avx2,popcnt")]] SampleRange PassOneAvx2(const std::byte* in, size_t groups, SampleBand band,
                                                       uint32_t* above, uint32_t* below) {
  const __m256i high = _mm256_set1_epi16(band.Above);
  const __m256i low = _mm256_set1_epi16(band.Below);
  __m256i minimum = _mm256_setzero_si256();
  __m256i maximum = _mm256_setzero_si256();
  // Two groups a turn, as in the AVX-512 version.
  size_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    GroupAvx2(in + 2 * GroupSamples * g, high, low, minimum, maximum, above[g], below[g]);
    GroupAvx2(in + 2 * GroupSamples * (g + 1), high, low, minimum, maximum, above[g + 1], below[g + 1]);
  }
  if (g < groups) GroupAvx2(in + 2 * GroupSamples * g, high, low, minimum, maximum, above[g], below[g]);
  return LaneExtremes(minimum, maximum);
}

// Per lane of a four-word register, for each set of lanes (bit i of the index for lane i) that
// a carry reaches: 0 where one does, -1 where none does.
alignas(32) constexpr std::array<int64_t, 64> CarryLanes = [] {
  std::array<int64_t, 64> lanes{};
  for (size_t reached = 0; reached < 16; ++reached) {
    for (size_t lane = 0; lane < 4; ++lane) lanes[4 * reached + lane] = (reached >> lane & 1) != 0 ? 0 : -1;
  }
  return lanes;
}();

// The number of bits set in each byte of x: a table lookup per nibble.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline __m256i BitsPerByte(__m256i x) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i bits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2,
                                        3, 1, 2, 2, 3, 2, 3, 3, 4);
  return _mm256_add_epi8(_mm256_shuffle_epi8(bits, _mm256_and_si256(x, nibble)),
                         _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
}

// The four 64-bit words at p, 32-byte aligned.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline __m256i FourWords(const void* p) {
  return _mm256_load_si256(static_cast<const __m256i*>(p));
}

// x > y in each 64-bit lane, the lanes taken as unsigned: AVX2 compares them only as signed
// numbers, so both sides get their sign bit flipped.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline __m256i GreaterUnsigned(__m256i x, __m256i y) {
  const __m256i sign = _mm256_set1_epi64x(std::numeric_limits<int64_t>::min());
  return _mm256_cmpgt_epi64(_mm256_xor_si256(x, sign), _mm256_xor_si256(y, sign));
}

// The sign bits of the four 64-bit lanes of x.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline uint32_t LaneSigns(__m256i x) {
  return static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(x)));
}

// The second pass eight words a turn in two registers, with the carries between lanes found as
// in the AVX-512 version below. AVX2 counts bits in vectors only a nibble at a time, so only the
// upward changes, A & ~sum, are counted: the changes alternate between upward and downward, so
// all of them are twice the upward ones less the rise of the side over the words (the carry out
// less the carry in).
[[gnu::target("avx2,popcnt")]] int32_t PassTwoAvx2(const uint32_t* above, const uint32_t* below, size_t words,
                                                   uint64_t& carry) {
  __m256i total = _mm256_setzero_si256();
  const auto carryStart = static_cast<int32_t>(carry);
  auto carryIn = static_cast<uint32_t>(carry);
  for (size_t w = 0; w < words; w += 8) {
    const __m256i a0 = FourWords(above + 2 * w);
    const __m256i b0 = FourWords(below + 2 * w);
    const __m256i a1 = FourWords(above + 2 * w + 8);
    const __m256i b1 = FourWords(below + 2 * w + 8);
    const uint32_t generate = LaneSigns(GreaterUnsigned(a0, b0)) | (LaneSigns(GreaterUnsigned(a1, b1)) << 4);
    const uint32_t propagate =
        LaneSigns(_mm256_cmpeq_epi64(a0, b0)) | (LaneSigns(_mm256_cmpeq_epi64(a1, b1)) << 4);
    const uint32_t ripple = ((generate << 1) | carryIn) + propagate;
    carryIn = ripple >> 8;
    const uint32_t reached = ripple ^ propagate;
    const __m256i sum0 =
        _mm256_add_epi64(_mm256_sub_epi64(a0, b0), FourWords(CarryLanes.data() + 4 * (reached & 0xF)));
    const __m256i sum1 =
        _mm256_add_epi64(_mm256_sub_epi64(a1, b1), FourWords(CarryLanes.data() + 4 * (reached >> 4 & 0xF)));
    const __m256i upward = _mm256_add_epi8(BitsPerByte(_mm256_andnot_si256(sum0, a0)),
                                           BitsPerByte(_mm256_andnot_si256(sum1, a1)));
    total = _mm256_add_epi64(total, _mm256_sad_epu8(upward, _mm256_setzero_si256()));
  }
  carry = carryIn;
  alignas(32) std::array<uint64_t, 4> sums;
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums.data()), total);
  const auto up = static_cast<int32_t>(std::accumulate(sums.begin(), sums.end(), uint64_t{0}));
  return 2 * up - (static_cast<int32_t>(carryIn) - carryStart);
}

[[gnu::target("avx2,popcnt")]] SampleCount CountAvx2(const std::byte* data, size_t n, SampleBand band) {
  return CountWith<PassOneAvx2, PassTwoAvx2>(data, n, band);
}

#define TAVRIC_AVX512 gnu::target("avx512f,avx512bw,avx512vpopcntdq,popcnt")

[[TAVRIC_AVX512]] SampleRange PassOneAvx512(const std::byte* in, size_t groups, SampleBand band,
                                            uint32_t* above, uint32_t* below) {
  const __m512i high = _mm512_set1_epi16(band.Above);
  const __m512i low = _mm512_set1_epi16(band.Below);
  __m512i minimum = _mm512_setzero_si512();
  __m512i maximum = _mm512_setzero_si512();
  // Two groups a turn: a quarter faster here than one, whose loop counter and branch cost as
  // much as its work.
  size_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    const __m512i v = _mm512_loadu_si512(in + 2 * GroupSamples * g);
    const __m512i u = _mm512_loadu_si512(in + 2 * GroupSamples * g + 64);
    minimum = _mm512_min_epi16(minimum, _mm512_min_epi16(v, u));
    maximum = _mm512_max_epi16(maximum, _mm512_max_epi16(v, u));
    above[g] = _mm512_cmpgt_epi16_mask(v, high);
    above[g + 1] = _mm512_cmpgt_epi16_mask(u, high);
    below[g] = _mm512_cmplt_epi16_mask(v, low);
    below[g + 1] = _mm512_cmplt_epi16_mask(u, low);
  }
  if (g < groups) {
    const __m512i v = _mm512_loadu_si512(in + 2 * GroupSamples * g);
    minimum = _mm512_min_epi16(minimum, v);
    maximum = _mm512_max_epi16(maximum, v);
    above[g] = _mm512_cmpgt_epi16_mask(v, high);
    below[g] = _mm512_cmplt_epi16_mask(v, low);
  }
  return LaneExtremes(minimum, maximum);
}

// The second pass eight words at a time. Each lane adds its words; a lane hands a carry
// on when its sum overflowed (generate) and passes one through when its sum is all ones
// (propagate). As A and B share no bit, A + ~B = A - B - 1 overflows when A > B and is all
// ones when A = B, so both come from the masks themselves. The carries between the eight lanes
// are the same addition one level up, on the 8-bit masks: ((generate << 1 | carry) + propagate)
// ^ propagate has a bit for every lane a carry reaches, and its bit 8 is the carry out of the
// last lane.
[[TAVRIC_AVX512]] int32_t PassTwoAvx512(const uint32_t* above, const uint32_t* below, size_t words,
                                        uint64_t& carry) {
  const __m512i ones = _mm512_set1_epi64(-1);
  __m512i total = _mm512_setzero_si512();
  auto carryIn = static_cast<uint32_t>(carry);
  for (size_t w = 0; w < words; w += 8) {
    const __m512i a = _mm512_load_si512(above + 2 * w);
    const __m512i b = _mm512_load_si512(below + 2 * w);
    const uint32_t generate = _mm512_cmpgt_epu64_mask(a, b);
    const uint32_t propagate = _mm512_cmpeq_epi64_mask(a, b);
    const uint32_t ripple = ((generate << 1) | carryIn) + propagate;
    carryIn = ripple >> 8;
    const auto reached = static_cast<__mmask8>(ripple ^ propagate);
    const __m512i partial = _mm512_add_epi64(_mm512_sub_epi64(a, b), ones);
    const __m512i sum = _mm512_mask_sub_epi64(partial, reached, partial, ones);
    // (a & ~sum) | (b & sum): sum chooses between b and a.
    const __m512i changes = _mm512_ternarylogic_epi64(a, b, sum, 0xD8);
    total = _mm512_add_epi64(total, _mm512_popcnt_epi64(changes));
  }
  carry = carryIn;
  alignas(64) std::array<uint64_t, 8> lanes;
  _mm512_store_si512(lanes.data(), total);
  return static_cast<int32_t>(std::accumulate(lanes.begin(), lanes.end(), uint64_t{0}));
}

[[TAVRIC_AVX512]] SampleCount CountAvx512(const std::byte* data, size_t n, SampleBand band) {
  return CountWith<PassOneAvx512, PassTwoAvx512>(data, n, band);
}

#undef TAVRIC_AVX512

constexpr std::array<Kernel, 4> Kernels{{
    {"portable", CountPortable},
    {"SSE2", CountSse2},
    {"AVX2", CountAvx2},
    {"AVX-512", CountAvx512},
}};

size_t SupportedCount() {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("popcnt")) return 2;
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vpopcntdq");
  return avx512 ? 4 : 3;
}

#else

constexpr std::array<Kernel, 1> Kernels{{{"portable", CountPortable}}};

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
