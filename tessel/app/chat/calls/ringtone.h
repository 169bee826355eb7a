// The two call sounds, synthesised as one loop period of 16 kHz mono 16-bit WAV each:
// the incoming ring and the ringback the caller hears.
#pragma once

#include <cstdint>
#include <vector>

namespace ringtone {

inline constexpr int kSampleRate = 16000;

// The whole WAV file (44-byte header and data) of the incoming ring (`incoming`) or of
// the outgoing ringback.
std::vector<uint8_t> synthRingtone(bool incoming);

// Wraps real samples (nominally −1…1) as a WAV file; out-of-range samples are clamped
// and a NaN is taken as full level.
std::vector<uint8_t> wavPcm16(const std::vector<double>& samples);

}  // namespace ringtone
