// The synthesised call sounds: the WAV layout, the cadence and the tones in it.
#include "app/chat/calls/ringtone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Reads little-endian whatever the host's byte order. The top byte is cast first because it would
// otherwise promote to int, where 0x80 << 24 does not fit. The caller must keep at + 3 inside the
// buffer.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
// The cast restores the sign: bytes 01 80 read as 32769 and become -32767.
int16_t sample(const std::vector<uint8_t>& b, size_t i) { return static_cast<int16_t>(u16(b, 44 + 2 * i)); }
std::string text(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Power of `hz` in samples [from, from + n), by the Goertzel recurrence, per sample.
double power(const std::vector<uint8_t>& wav, size_t from, size_t n, double hz) {
  const double k = 2 * std::cos(2 * std::numbers::pi * hz / ringtone::kSampleRate);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s0 = sample(wav, from + i) / 32767.0 + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Dividing by n squared makes windows of different lengths comparable: a sine of amplitude A
  // gives about A * A / 4.
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (static_cast<double>(n) * n);
}

TEST(Ringtone, HeaderOfAnEmptyClip) {
  const auto wav = ringtone::wavPcm16({});
  ASSERT_EQ(wav.size(), 44u);
  EXPECT_EQ(text(wav, 0), "RIFF");
  // The RIFF size leaves out its own 8 leading bytes, so 44 - 8 = 36.
  EXPECT_EQ(u32(wav, 4), 36u);
  EXPECT_EQ(text(wav, 8), "WAVE");
  EXPECT_EQ(text(wav, 12), "fmt ");
  EXPECT_EQ(u32(wav, 16), 16u);
  EXPECT_EQ(u16(wav, 20), 1u);
  EXPECT_EQ(u16(wav, 22), 1u);
  EXPECT_EQ(u32(wav, 24), 16000u);
  EXPECT_EQ(u32(wav, 28), 32000u);
  EXPECT_EQ(u16(wav, 32), 2u);
  EXPECT_EQ(u16(wav, 34), 16u);
  EXPECT_EQ(text(wav, 36), "data");
  EXPECT_EQ(u32(wav, 40), 0u);
}

TEST(Ringtone, SamplesAreClampedAndRounded) {
  // Full scale is 32767 both ways, so -1.0 never gives -32768. 0.5 * 32767 = 16383.5 rounds up to
  // 16384, and NaN must end at the upper limit.
  const std::vector<std::pair<double, int16_t>> cases{
      {1.0, 32767}, {-1.0, -32767}, {0.5, 16384}, {1.5, 32767}, {-7.0, -32767},
      {std::numeric_limits<double>::quiet_NaN(), 32767}, {0.0, 0}};
  std::vector<double> in;
  for (const auto& c : cases) in.push_back(c.first);
  const auto wav = ringtone::wavPcm16(in);
  ASSERT_EQ(u32(wav, 40), 2 * cases.size());
  EXPECT_EQ(u32(wav, 4), 36 + 2 * cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(sample(wav, i), cases[i].second) << cases[i].first;
}

TEST(Ringtone, TheRingIsTwoDoubleBeepsAndAPause) {
  const auto wav = ringtone::synthRingtone(true);
  // 81920 bytes are 40960 samples, or 2.56 s at 16 kHz.
  ASSERT_EQ(u32(wav, 40), 81920u);
  ASSERT_EQ(wav.size(), 44u + 81920u);
  // Each tone fades in from 0 and is at full level 10 ms in.
  EXPECT_EQ(sample(wav, 0), 0);
  EXPECT_EQ(sample(wav, 2880), 0);
  const double full = 0.45 * 32767;
  // Sample 164 lies just past the 160-sample fade. It is 9.02 cycles into 880 Hz, which gives
  // about 1848.
  EXPECT_NEAR(std::abs(sample(wav, 160 + 4)), std::abs(0.45 * std::sin(2 * std::numbers::pi * 880 * 164 / 16000.0)) * 32767, 2);
  EXPECT_LE(std::abs(sample(wav, 5)), full * 5 / 160 + 1);
  // 880 Hz, then 1100 Hz, then silence, twice; then the long pause.
  EXPECT_GT(power(wav, 0, 2880, 880), 50 * power(wav, 0, 2880, 1100));
  EXPECT_GT(power(wav, 2880, 2880, 1100), 50 * power(wav, 2880, 2880, 880));
  EXPECT_GT(power(wav, 7680, 2880, 880), 50 * power(wav, 7680, 2880, 1100));
  // Two tones of 2880 samples end at 5760, and 1920 silent samples lead to the second pair at
  // 7680.
  for (size_t i = 5760; i < 7680; ++i) ASSERT_EQ(sample(wav, i), 0) << i;
  for (size_t i = 15360; i < 40960; ++i) ASSERT_EQ(sample(wav, i), 0) << i;
}

TEST(Ringtone, TheRingbackIsOneSecondOfDualTone) {
  const auto wav = ringtone::synthRingtone(false);
  ASSERT_EQ(u32(wav, 40), 96000u);
  EXPECT_EQ(sample(wav, 0), 0);
  // Both tones complete whole cycles in 16000 samples, so neither leaks into the other's
  // measurement.
  const double p440 = power(wav, 0, 16000, 440), p480 = power(wav, 0, 16000, 480);
  EXPECT_NEAR(p440 / p480, 1.0, 0.1);
  EXPECT_GT(p440, 100 * power(wav, 0, 16000, 880));
  for (size_t i = 16000; i < 48000; ++i) ASSERT_EQ(sample(wav, i), 0) << i;
}

}  // namespace
