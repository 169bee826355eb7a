/*
 * Builds the two call sounds in memory as WAV bytes. synthRingtone() appends tone after tone to
 * one list of samples, and wavPcm16() puts the header in front and turns each sample into 16 bits.
 * The put helpers write at fixed offsets, low byte first as WAV wants it, into a buffer that
 * already has its full size.
 */
#include "app/chat/calls/ringtone.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace ringtone {

namespace {

void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v & 0xff);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xff);
}

void putText(std::vector<uint8_t>& out, size_t at, const char (&text)[5]) {
  std::copy(text, text + 4, out.begin() + static_cast<std::ptrdiff_t>(at));
}

int16_t toPcm(double s) {
  if (std::isnan(s)) s = 1.0;
  s = std::clamp(s, -1.0, 1.0);
  return static_cast<int16_t>(std::lround(s * 32767.0));  // halves away from zero
}

}  // namespace

std::vector<uint8_t> wavPcm16(const std::vector<double>& samples) {
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out(44 + data);
  putText(out, 0, "RIFF");
  // The RIFF size leaves out the tag and the size field itself: 44 − 8 = 36, plus the data.
  put32(out, 4, 36 + data);
  putText(out, 8, "WAVE");
  putText(out, 12, "fmt ");
  put32(out, 16, 16);
  put16(out, 20, 1);
  put16(out, 22, 1);
  put32(out, 24, kSampleRate);
  put32(out, 28, kSampleRate * 2);
  put16(out, 32, 2);
  put16(out, 34, 16);
  putText(out, 36, "data");
  put32(out, 40, data);
  for (size_t i = 0; i < samples.size(); ++i) put16(out, 44 + 2 * i, static_cast<uint16_t>(toPcm(samples[i])));
  return out;
}

std::vector<uint8_t> synthRingtone(bool incoming) {
  std::vector<double> samples;
  // Every tone fades in and out over 10 ms and starts its waves at phase 0.
  auto tone = [&samples](double d, const std::function<double(double)>& f) {
    const long n = std::lround(d * kSampleRate);
    for (long i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kSampleRate;
      // The nearer end of the tone sets the level: with d = 0.18, both t = 0.005 and t = 0.175
      // give 0.5, and from 0.01 to 0.17 it is 1.
      const double envelope = std::min(1.0, std::min(t, d - t) / 0.01);
      samples.push_back(f(t) * envelope);
    }
  };
  const auto sine = [](double hz) { return [hz](double t) { return std::sin(2 * std::numbers::pi * hz * t); }; };
  const auto silence = [](double) { return 0.0; };
  // The incoming period lasts 2 × (0.18 + 0.18 + 0.12) + 1.6 = 2.56 s, or 40960 samples; the other
  // one lasts 3 s, or 48000.
  if (incoming) {
    for (int i = 0; i < 2; ++i) {
      tone(0.18, [s = sine(880)](double t) { return s(t) * 0.45; });
      tone(0.18, [s = sine(1100)](double t) { return s(t) * 0.45; });
      tone(0.12, silence);
    }
    tone(1.6, silence);
  } else {
    tone(1.0, [a = sine(440), b = sine(480)](double t) { return (a(t) + b(t)) * 0.25; });
    tone(2.0, silence);
  }
  return wavPcm16(samples);
}

}  // namespace ringtone
