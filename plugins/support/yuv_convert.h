// Planar 4:2:0 video (I420, YV12) to Cairo's RGB24 (BGRx in memory here), in one pass
// with AVX2 where the processor has it, SSE2 otherwise. videoconvert's fast path for
// this cost more than half of what decoding a 720p VP8 frame did; this does the same
// sums (the source's matrix and range, chroma repeated over its 2 × 2 pixels) in about
// a third of its time and rounds closer. Header-only like the rest of support/.
#pragma once

#include <gst/video/video.h>
#if defined(__x86_64__) || defined(__i386__)
#define KV_YUV_SIMD 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace yuv_convert {

// Fixed point with 13 fraction bits: R = cy·(Y − yOffset) + rv·V', G = … + gu·U' + gv·V',
// B = … + bu·U', with U' and V' centred on 128.
struct Coefficients {
  int16_t yOffset = 16;
  int16_t cy = 0, rv = 0, gu = 0, gv = 0, bu = 0;
};

constexpr int kShift = 13;

// The coefficients for a source's colorimetry; an unknown matrix is taken as BT.601,
// as GStreamer does for standard-definition YUV.
inline Coefficients coefficientsFor(const GstVideoColorimetry& c) {
  gdouble kr = 0.299, kb = 0.114;
  if (!gst_video_color_matrix_get_Kr_Kb(c.matrix, &kr, &kb)) {
    kr = 0.299;
    kb = 0.114;
  }
  const bool full = c.range == GST_VIDEO_COLOR_RANGE_0_255;
  const double ys = full ? 1.0 : 255.0 / 219.0, cs = full ? 1.0 : 255.0 / 224.0;
  const double kg = 1.0 - kr - kb;
  auto fx = [](double v) { return int16_t(std::lround(v * (1 << kShift))); };
  Coefficients k;
  k.yOffset = full ? 0 : 16;
  k.cy = fx(ys);
  k.rv = fx(2 * (1 - kr) * cs);
  k.gu = fx(-2 * kb * (1 - kb) / kg * cs);
  k.gv = fx(-2 * kr * (1 - kr) / kg * cs);
  k.bu = fx(2 * (1 - kb) * cs);
  return k;
}

namespace detail {

inline uint8_t clamp8(int v) { return uint8_t(std::clamp(v >> kShift, 0, 255)); }

inline void pixel(const Coefficients& k, int y, int u, int v, uint8_t* out) {
  const int yy = k.cy * (y - k.yOffset) + (1 << (kShift - 1));
  u -= 128;
  v -= 128;
  out[0] = clamp8(yy + k.bu * u);
  out[1] = clamp8(yy + k.gu * u + k.gv * v);
  out[2] = clamp8(yy + k.rv * v);
  out[3] = 0xff;
}

// One row with the same sums one pixel at a time (processors without SSE2).
inline void rowScalar(const Coefficients& k, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out,
                      int width) {
  for (int x = 0; x < width; ++x) pixel(k, y[x], u[x / 2], v[x / 2], out + 4 * x);
}

#ifdef KV_YUV_SIMD
// Two 16-bit factors side by side, for a multiply-add over (a's, b's) pairs.
inline int32_t pair(int16_t a, int16_t b) { return int32_t(uint32_t(uint16_t(a)) | (uint32_t(uint16_t(b)) << 16)); }
inline __m128i pairs(int16_t a, int16_t b) { return _mm_set1_epi32(pair(a, b)); }

// One row: 8 pixels at a time, the rest one by one with the same sums.
inline void rowSse2(const Coefficients& k, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int width) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i yOff = _mm_set1_epi16(k.yOffset), c128 = _mm_set1_epi16(128), one = _mm_set1_epi16(1);
  const __m128i cY = pairs(k.cy, 1 << (kShift - 1));  // with the rounding half
  const __m128i cR = pairs(k.rv, 0), cG = pairs(k.gv, k.gu), cB = pairs(0, k.bu);
  const __m128i alpha = _mm_set1_epi8(char(0xff));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    int32_t u4, v4;
    std::memcpy(&u4, u + x / 2, 4);
    std::memcpy(&v4, v + x / 2, 4);
    const __m128i y16 = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x)), zero), yOff);
    __m128i u16 = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), zero), c128);
    __m128i v16 = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), zero), c128);
    u16 = _mm_unpacklo_epi16(u16, u16);  // each chroma sample for two pixels
    v16 = _mm_unpacklo_epi16(v16, v16);
    const __m128i yLo = _mm_madd_epi16(_mm_unpacklo_epi16(y16, one), cY);
    const __m128i yHi = _mm_madd_epi16(_mm_unpackhi_epi16(y16, one), cY);
    const __m128i vuLo = _mm_unpacklo_epi16(v16, u16), vuHi = _mm_unpackhi_epi16(v16, u16);
    auto channel = [&](__m128i c) {
      const __m128i lo = _mm_srai_epi32(_mm_add_epi32(yLo, _mm_madd_epi16(vuLo, c)), kShift);
      const __m128i hi = _mm_srai_epi32(_mm_add_epi32(yHi, _mm_madd_epi16(vuHi, c)), kShift);
      return _mm_packs_epi32(lo, hi);
    };
    const __m128i bg = _mm_packus_epi16(channel(cB), channel(cG));  // B in the low 8 bytes, G in the high
    const __m128i ra = _mm_packus_epi16(channel(cR), zero);
    const __m128i bgPairs = _mm_unpacklo_epi8(bg, _mm_srli_si128(bg, 8));
    const __m128i raPairs = _mm_unpacklo_epi8(ra, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_unpacklo_epi16(bgPairs, raPairs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), _mm_unpackhi_epi16(bgPairs, raPairs));
  }
  for (; x < width; ++x) pixel(k, y[x], u[x / 2], v[x / 2], out + 4 * x);
}

#define KV_AVX2 __attribute__((target("avx2")))

// One channel of 16 pixels as 16-bit values.
KV_AVX2 inline __m256i channel256(__m256i yLo, __m256i yHi, __m256i vuLo, __m256i vuHi, __m256i c) {
  const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(yLo, _mm256_madd_epi16(vuLo, c)), kShift);
  const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(yHi, _mm256_madd_epi16(vuHi, c)), kShift);
  return _mm256_packs_epi32(lo, hi);
}

// The same sums 16 pixels at a time. The 256-bit unpacks and packs work within each
// 128-bit half, so the packs put the pixels back in order and only the stores cross.
KV_AVX2 inline void rowAvx2(const Coefficients& k, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out,
                            int width) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i yOff = _mm256_set1_epi16(k.yOffset), c128 = _mm256_set1_epi16(128), one = _mm256_set1_epi16(1);
  const __m256i cY = _mm256_set1_epi32(pair(k.cy, 1 << (kShift - 1)));
  const __m256i cR = _mm256_set1_epi32(pair(k.rv, 0)), cG = _mm256_set1_epi32(pair(k.gv, k.gu)),
                cB = _mm256_set1_epi32(pair(0, k.bu));
  const __m256i alpha = _mm256_set1_epi8(char(0xff));
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2));
    const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2));
    const __m256i y16 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x))), yOff);
    const __m256i u16 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u8, u8)), c128);
    const __m256i v16 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v8, v8)), c128);
    const __m256i yLo = _mm256_madd_epi16(_mm256_unpacklo_epi16(y16, one), cY);
    const __m256i yHi = _mm256_madd_epi16(_mm256_unpackhi_epi16(y16, one), cY);
    const __m256i vuLo = _mm256_unpacklo_epi16(v16, u16), vuHi = _mm256_unpackhi_epi16(v16, u16);
    const __m256i bg = _mm256_packus_epi16(channel256(yLo, yHi, vuLo, vuHi, cB), channel256(yLo, yHi, vuLo, vuHi, cG));
    const __m256i ra = _mm256_packus_epi16(channel256(yLo, yHi, vuLo, vuHi, cR), zero);
    const __m256i bgPairs = _mm256_unpacklo_epi8(bg, _mm256_srli_si256(bg, 8));
    const __m256i raPairs = _mm256_unpacklo_epi8(ra, alpha);
    const __m256i lo = _mm256_unpacklo_epi16(bgPairs, raPairs), hi = _mm256_unpackhi_epi16(bgPairs, raPairs);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  rowSse2(k, y + x, u + x / 2, v + x / 2, out + 4 * x, width - x);
}

#undef KV_AVX2

inline bool hasAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

}  // namespace detail

// Converts a mapped I420 or YV12 frame into `out` (BGRx, `outStride` bytes a row).
inline void toBgrx(const GstVideoFrame& in, uint8_t* out, int outStride) {
  const GstVideoInfo& info = in.info;
  const Coefficients k = coefficientsFor(GST_VIDEO_INFO_COLORIMETRY(&info));
  const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
  const int uPlane = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_YV12 ? 2 : 1, vPlane = 3 - uPlane;
  auto plane = [&](int i) { return static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&in, i)); };
  auto stride = [&](int i) { return GST_VIDEO_FRAME_PLANE_STRIDE(&in, i); };
#ifdef KV_YUV_SIMD
  auto* row = detail::hasAvx2() ? detail::rowAvx2 : detail::rowSse2;
#else
  auto* row = detail::rowScalar;
#endif
  for (int r = 0; r < h; ++r)
    row(k, plane(0) + size_t(r) * stride(0), plane(uPlane) + size_t(r / 2) * stride(uPlane),
                plane(vPlane) + size_t(r / 2) * stride(vPlane), out + size_t(r) * outStride, w);
}

inline bool converts(GstVideoFormat f) { return f == GST_VIDEO_FORMAT_I420 || f == GST_VIDEO_FORMAT_YV12; }

}  // namespace yuv_convert
