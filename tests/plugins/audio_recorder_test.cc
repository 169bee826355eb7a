// Recording from a test source: the file, its duration, level readings, cancel, failures.
#include <glib/gstdio.h>

#include "audio_recorder/audio_recorder_plugin.h"
#include "support/plugin_support.h"
#include "plugin_fixture.h"
#include "support/main_loop.h"

namespace {

using namespace plugin_fixture;
using json = nlohmann::json;

// Settings with a GStreamer source in place of a microphone. With is-live=true the tone is
// produced in real time, so the time spun matches the length recorded. Volume 0.5 puts the peak at
// 20 * log10(0.5), about -6 dBFS, which the level test relies on.
audio_recorder_plugin::Settings testSource(std::string source = "audiotestsrc is-live=true wave=sine volume=0.5") {
  audio_recorder_plugin::Settings s;
  s.audioSource = std::move(source);
  return s;
}

// Fixture with the recorder attached to the test tone. The messenger comes first so that it
// outlives the plugin and the client.
class AudioRecorderTest : public ::testing::Test {
 protected:
  kvembed::Messenger messenger;
  std::shared_ptr<void> plugin = audio_recorder_plugin::attach(messenger, nullptr, testSource());
  Client c{messenger, KV_AUDIO_RECORDER_CHANNEL};
  TempDir dir;

  std::vector<json> levels() {
    std::vector<json> out;
    for (const auto& e : c.events)
      if (e.value("event", "") == "level") out.push_back(e);
    return out;
  }
};

// Reads four bytes as a little-endian number; at + 3 must lie inside the string, as nothing checks
// it. The casts stop a signed char from spreading its sign bit, and the top byte is widened before
// its shift so it can't overflow an int. Bytes 80 3E 00 00 give 128 + 62 * 256 = 16000.
uint32_t le32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

TEST_F(AudioRecorderTest, RecordsWavOfTheExpectedDurationWithLevels) {
  EXPECT_EQ(c.ok("hasPermission", json::object()), true);
  EXPECT_EQ(c.ok("isEncoderSupported", {{"encoder", "wav"}}), true);
  const std::string path = dir.file("voice.wav");
  c.ok("start", {{"recorderId", "r"}, {"path", path}, {"encoder", "wav"}, {"sampleRate", 16000}});
  test_loop::spin(std::chrono::milliseconds(1200));
  json done = c.ok("stop", {{"recorderId", "r"}});
  EXPECT_EQ(done["path"], path);
  const long long ms = done["durationMs"].get<long long>();
  // The wide margin takes in the time the pipeline needs to start and stop.
  EXPECT_NEAR(ms, 1200, 300);

  const std::string wav = readFile(path);
  // A plain PCM WAV header takes 44 bytes, so more than that means there are samples, and the
  // fixed offsets read below exist.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  // The sample rate sits at byte 24 of the header.
  EXPECT_EQ(le32(wav, 24), 16000u);
  // 32000 bytes a second is 32 a millisecond, so 38400 bytes of samples are 1200 ms. This holds
  // for one channel only.
  const double fileMs = (wav.size() - 44) / 32.0;  // 16000 Hz, 2 bytes
  // Much tighter than the check against the wall clock, since the reported duration and the file
  // describe the same recording.
  EXPECT_NEAR(fileMs, ms, 60);

  const auto lv = levels();
  // About twelve readings are expected in 1200 ms; eight leaves room for a slow start and also
  // keeps the division below away from zero.
  ASSERT_GE(lv.size(), 8u);
  for (const auto& l : lv) EXPECT_NEAR(l["dbfs"].get<double>(), -6.0, 1.5) << "a sine at half scale peaks at -6 dBFS";
  // The mean gap: n readings have n - 1 gaps, so 12 readings spread over 1100 ms give 100.
  const auto gap = (lv.back()["_ms"].get<long long>() - lv.front()["_ms"].get<long long>()) / double(lv.size() - 1);
  EXPECT_NEAR(gap, 100, 40);
  // Nothing more once stopped; stopping again gives nothing.
  const size_t n = lv.size();
  // Long enough for two more readings at the usual pace, if any were still being sent.
  test_loop::spin(std::chrono::milliseconds(250));
  EXPECT_EQ(levels().size(), n);
  EXPECT_TRUE(c.ok("stop", {{"recorderId", "r"}}).is_null());
}

TEST_F(AudioRecorderTest, RecordsAacInAnMp4Container) {
  // AAC encoders are optional on a system, so the test is skipped, not failed, where the plugin
  // reports none.
  if (c.ok("isEncoderSupported", {{"encoder", "aacLc"}}) != true) GTEST_SKIP() << "no AAC encoder here";
  const std::string path = dir.file("voice.m4a");
  c.ok("start", {{"recorderId", "r"}, {"path", path}, {"encoder", "aacLc"}, {"bitRate", 48000}, {"sampleRate", 44100}});
  test_loop::spin(std::chrono::milliseconds(600));
  json done = c.ok("stop", {{"recorderId", "r"}});
  const std::string m4a = readFile(path);
  ASSERT_GT(m4a.size(), 1000u);
  // An MP4 file opens with a box whose first four bytes are its size and the next four its type.
  EXPECT_EQ(m4a.substr(4, 4), "ftyp");
  EXPECT_NE(m4a.find("moov"), std::string::npos) << "the index is written when the recording stops";
  EXPECT_NEAR(done["durationMs"].get<double>(), 600, 250);
}

TEST_F(AudioRecorderTest, CancelLeavesNoFileAndAllowsANewRecording) {
  const std::string path = dir.file("gone.wav");
  c.ok("start", {{"recorderId", "r"}, {"path", path}, {"encoder", "wav"}});
  // The second start is refused, and the recording already running is the one cancelled below.
  EXPECT_EQ(c.errorCode("start", {{"recorderId", "r"}, {"path", path}, {"encoder", "wav"}}), "busy");
  test_loop::spin(std::chrono::milliseconds(300));
  c.ok("cancel", {{"recorderId", "r"}});
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  // Lets readings already on their way arrive before the count is taken, so that only new ones
  // would fail the test.
  test_loop::spin(std::chrono::milliseconds(200));
  const size_t n = levels().size();
  test_loop::spin(std::chrono::milliseconds(200));
  EXPECT_EQ(levels().size(), n) << "no levels after cancel";
  // A finished file survives a later cancel.
  const std::string kept = dir.file("kept.wav");
  c.ok("start", {{"recorderId", "r"}, {"path", kept}, {"encoder", "wav"}});
  test_loop::spin(std::chrono::milliseconds(200));
  c.ok("stop", {{"recorderId", "r"}});
  // With the recording already finished, cancel still succeeds but has nothing to discard.
  c.ok("cancel", {{"recorderId", "r"}});
  EXPECT_TRUE(g_file_test(kept.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(AudioRecorderTest, FailuresAreClearErrors) {
  // The first three rows are refused for their arguments. The last has valid arguments but a
  // folder that doesn't exist, so it gets past that check and fails on starting.
  struct Case {
    json args;
    const char* code;
  } cases[] = {
      {{{"recorderId", "r"}, {"path", "relative.wav"}, {"encoder", "wav"}}, "bad_args"},
      {{{"recorderId", "r"}, {"path", dir.file("x.ogg")}, {"encoder", "vorbis"}}, "bad_args"},
      {{{"recorderId", "r"}, {"path", dir.file("x.wav")}, {"encoder", "wav"}, {"numChannels", 3}}, "bad_args"},
      {{{"recorderId", "r"}, {"path", dir.file("no/such/dir.wav")}, {"encoder", "wav"}}, "start_failed"},
  };
  for (const auto& k : cases) EXPECT_EQ(c.errorCode("start", k.args), k.code) << k.args.dump();

  // Where the desktop has no microphone: "no_device", or the make run build's stand-in.
  if (!hasDevice("Audio/Source")) {
    for (const bool standIn : {false, true}) {
      // Each round gets its own messenger, since the fixture's already has a recorder on this
      // channel.
      kvembed::Messenger m3;
      audio_recorder_plugin::Settings desktop;
      if (standIn) desktop.audioStandIn = plugin_support::kToneSource;
      auto recorder = audio_recorder_plugin::attach(m3, nullptr, desktop);
      Client c3(m3, KV_AUDIO_RECORDER_CHANNEL);
      const json args = {{"recorderId", "s"}, {"path", dir.file(standIn ? "tone.wav" : "none.wav")}, {"encoder", "wav"}};
      if (!standIn) {
        EXPECT_EQ(c3.errorCode("start", args), "no_device");
        continue;
      }
      c3.ok("start", args);
      test_loop::spin(std::chrono::milliseconds(300));
      // Only a third of the 300 ms is required, to allow for start-up.
      EXPECT_GT(c3.ok("stop", {{"recorderId", "s"}})["durationMs"].get<int>(), 100) << "the stand-in tone was recorded";
    }
  }

  // A microphone that cannot be opened answers quickly, never hangs.
  kvembed::Messenger m2;
  // The server socket doesn't exist, so the source fails when it is opened.
  auto broken = audio_recorder_plugin::attach(m2, nullptr, testSource("pulsesrc server=/nonexistent/socket"));
  Client c2(m2, KV_AUDIO_RECORDER_CHANNEL);
  EXPECT_EQ(c2.errorCode("start", {{"recorderId", "r"}, {"path", dir.file("m.wav")}, {"encoder", "wav"}}), "start_failed");
  // A failed start must not leave an empty file behind.
  EXPECT_FALSE(g_file_test(dir.file("m.wav").c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
