// Voice messages: the recorder on the virtual clock through a scripted recorder plugin,
// one recording through the real plugin on a test source, the one player through a
// scripted player plugin, and the waveform painter's bars.
#include <cairo.h>
#include <glib/gstdio.h>
#include <kvembed/channel.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/chat/store.h"
#include "app/chat/ui/voice.h"
#include "audio_recorder/audio_recorder_plugin.h"
#include "app/chat/ui/voice_view.h"
#include "runtime/channel.h"
#include "runtime/temp_folder.h"
#include "shared/kit/kv_style.h"
#include "support/fake_devices.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/window.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

using fake_devices::FakeRecorder;

// Runs the recorder against a fake plugin on virtual time, with the temp folder moved into a
// directory of the test's own. The root is a global setting, so the destructor puts it back while
// `dir` still exists.
class RecorderTest : public ::testing::Test {
 protected:
  RecorderTest() { temp_folder::setRootForTests(dir.path()); }
  ~RecorderTest() override { temp_folder::setRootForTests(""); }

  std::optional<chat::LocalAttachment> recordFor(std::chrono::milliseconds d) {
    EXPECT_TRUE(test_loop::await(rec.start()));
    test_loop::advance(d);
    return test_loop::await(rec.stop());
  }
  size_t filesLeft() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp_folder::path())) ++n;
    return n;
  }

  TempDir dir;
  test_loop::VirtualClock clock;
  FakeRecorder plugin;
  // Must come after `plugin`, whose messenger it is given by pointer: members are destroyed in
  // reverse, so the recorder goes first.
  chat::VoiceRecorder rec{&plugin.m};
};

TEST_F(RecorderTest, ShortestRecordingIsOneSecondAndNoFileStays) {
  // The limit is inclusive: 990 ms gives nothing, 1000 ms gives an attachment.
  EXPECT_FALSE(recordFor(990ms));
  EXPECT_EQ(filesLeft(), 0u) << "a recording too short leaves no file";
  auto a = recordFor(1000ms);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, "voice");
  EXPECT_EQ(a->name, "voice.m4a");
  EXPECT_EQ(a->durationMs, 1000);
  ASSERT_TRUE(a->bytes);
  EXPECT_EQ(std::string(a->bytes->begin(), a->bytes->end()), "RIFF-voice");
  EXPECT_EQ(a->size, 10);
  EXPECT_TRUE(a->waveform.empty()) << "no level reading, no waveform";
  EXPECT_EQ(filesLeft(), 0u) << "a file read into the attachment is removed";
}

TEST_F(RecorderTest, StartsWithTheVoiceSettingsInAPrivateFreshFile) {
  ASSERT_TRUE(test_loop::await(rec.start()));
  const json a = plugin.startArgs();
  EXPECT_EQ(a["encoder"], "aacLc");
  EXPECT_EQ(a["bitRate"], 48000);
  EXPECT_EQ(a["sampleRate"], 44100);
  EXPECT_EQ(a["numChannels"], 1);
  EXPECT_EQ(a["levelIntervalMs"], 100);
  const std::string path = a["path"];
  EXPECT_EQ(path.rfind(temp_folder::path() + "/voice_", 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 4), ".m4a");
  struct stat st {};
  ASSERT_EQ(stat(temp_folder::path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // lstat, not stat: a symbolic link at this path would be judged by its own mode rather than its
  // target's. The mask 0077 below covers group and others, so owner bits are free.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "the recording is not readable by others";
  // A second start while recording reports true and starts nothing.
  EXPECT_TRUE(test_loop::await(rec.start()));
  EXPECT_EQ(std::count_if(plugin.calls.begin(), plugin.calls.end(), [](const auto& c) { return c.first == "start"; }), 1);
  test_loop::await(rec.cancel());
  EXPECT_FALSE(rec.recording());
  EXPECT_EQ(filesLeft(), 0u);
}

TEST_F(RecorderTest, WavWithoutAacAndFalseWithoutPermission) {
  plugin.aac = false;
  auto a = recordFor(1500ms);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "voice.wav");
  EXPECT_EQ(plugin.startArgs()["encoder"], "wav");
  plugin.permission = false;
  // A refused permission is an answer, not an error: start gives false, whereas a missing device
  // throws, as the next test shows.
  EXPECT_FALSE(test_loop::await(rec.start()));
  EXPECT_FALSE(rec.recording());
}

TEST_F(RecorderTest, NoDeviceThrowsAndLeavesNothing) {
  plugin.noDevice = true;
  try {
    test_loop::await(rec.start());
    ADD_FAILURE() << "start succeeded without a microphone";
  } catch (const channel::PlatformError& e) {
    EXPECT_EQ(e.code, "no_device");
  }
  EXPECT_FALSE(rec.recording());
  EXPECT_EQ(filesLeft(), 0u);
}

TEST_F(RecorderTest, IdleStopAndCancelDoNothing) {
  EXPECT_FALSE(test_loop::await(rec.stop()));
  test_loop::await(rec.cancel());
  EXPECT_TRUE(plugin.calls.empty());
}

TEST_F(RecorderTest, LevelsElapsedAndTheWaveform) {
  ASSERT_TRUE(test_loop::await(rec.start()));
  struct Row {
    double dbfs, stored;
  };
  // The scale is linear in decibels from -60 to 0, clamped at both ends: -30 gives (-30 + 60) / 60
  // = 0.5, -70 is held at 0 and 3 at 1.
  for (Row r : {Row{-70, 0}, Row{-60, 0}, Row{-30, 0.5}, Row{0, 1}, Row{3, 1}}) {
    plugin.level(r.dbfs);
    test_loop::drain();
    EXPECT_DOUBLE_EQ(rec.level(), r.stored) << r.dbfs;
  }
  plugin.level(-10, "someone-else");
  test_loop::drain();
  EXPECT_EQ(rec.samples().size(), 5u) << "another recorder's readings are not ours";
  // Ticks fall at 200 and 400 ms, so at 450 ms elapsed still reads 400. The recording is also
  // under a second, so stop returns nothing.
  test_loop::advance(450ms);
  EXPECT_EQ(rec.elapsed(), std::chrono::milliseconds(400)) << "refreshed every 200 ms";
  auto a = test_loop::await(rec.stop());
  ASSERT_TRUE(!a);  // 450 ms
  EXPECT_EQ(rec.level(), 0.0);
  EXPECT_EQ(rec.elapsed(), kv_clock::Duration::zero());
  EXPECT_EQ(rec.samples().size(), 5u) << "kept after the recording ends";
}

// The real plugin on a live sine at half scale: a file the recorder reads into the
// attachment, its length on the real clock, and a waveform of the -6 dBFS peaks.
TEST(RealRecorder, OneRecordingOfATestSource) {
  TempDir dir;
  temp_folder::setRootForTests(dir.path());
  kvembed::Messenger m;
  audio_recorder_plugin::Settings settings;
  // A live source delivers at real-time pace, so 1300 ms of spinning records about 1300 ms. The
  // sine peaks at half of full scale, which is 20·log10(0.5) ≈ -6 dBFS.
  settings.audioSource = "audiotestsrc is-live=true wave=sine volume=0.5";
  auto plugin = audio_recorder_plugin::attach(m, nullptr, settings);
  {
    // The inner scope destroys the recorder before the plugin and the messenger it talks through.
    chat::VoiceRecorder rec(&m);
    ASSERT_TRUE(test_loop::await(rec.start()));
    test_loop::spin(1300ms);
    auto a = test_loop::await(rec.stop());
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->bytes);
    const std::string file(a->bytes->begin(), a->bytes->end());
    ASSERT_GT(file.size(), 1000u);
    // Which encoder is used depends on the machine, so both outcomes are accepted. An MP4 file has
    // its first box's four-byte size and then "ftyp"; a WAV file opens with "RIFF".
    if (rec.ext() == "m4a") {
      EXPECT_EQ(a->name, "voice.m4a");
      EXPECT_EQ(file.substr(4, 4), "ftyp");
    } else {
      EXPECT_EQ(a->name, "voice.wav");
      EXPECT_EQ(file.substr(0, 4), "RIFF");
    }
    EXPECT_EQ(a->size, static_cast<int64_t>(file.size()));
    EXPECT_NEAR(static_cast<double>(a->durationMs), 1300, 300);
    ASSERT_GE(rec.samples().size(), 8u);
    ASSERT_EQ(a->waveform.size(), 64u);
    // (-6.02 + 60) / 60 ≈ 0.9, times 31 ≈ 27.9, stored as 28.
    for (int64_t bar : a->waveform) EXPECT_NEAR(static_cast<double>(bar), 28, 1.5) << "-6 dBFS is 0.9 of the height";
    test_loop::await(rec.dispose());
  }
  size_t left = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp_folder::path())) ++left;
  EXPECT_EQ(left, 0u) << "the recording is read and removed";
  temp_folder::setRootForTests("");
}

TEST(Waveform, BucketsOfTheLevelSamples) {
  EXPECT_TRUE(voice::waveformOf({}).empty());
  std::vector<double> ten;
  // A ramp from 0 to 1. With fewer samples than buckets, samples repeat: buckets 0 to 6 take
  // sample 0, and bucket 7 is the first on sample 1, as 7 · 10 / 64 = 1 in whole numbers.
  for (int i = 0; i < 10; ++i) ten.push_back(i / 9.0);
  const auto w10 = voice::waveformOf(ten);
  ASSERT_EQ(w10.size(), 64u);
  // Bucket i takes sample floor(i·10/64) alone.
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(w10[i], std::lround(ten[i * 10 / 64] * 31)) << i;
  std::vector<double> sixtyFour(64, 0.5);
  sixtyFour[7] = 1.0;
  const auto w64 = voice::waveformOf(sixtyFour);
  EXPECT_EQ(w64[7], 31);
  EXPECT_EQ(w64[8], 16) << "0.5 × 31 = 15.5 rounds away from zero";
  std::vector<double> thousand(1000, 0.0);
  // A bucket keeps its loudest sample, not the mean: one 1.0 among some fifteen zeros still gives
  // the full 31. The very last sample must land in the last bucket, where 0.2 · 31 = 6.2 rounds to
  // 6.
  thousand[999] = 0.2;
  thousand[15] = 1.0;  // bucket 0 covers 0..14, bucket 0's neighbour 15..31
  const auto w1000 = voice::waveformOf(thousand);
  EXPECT_EQ(w1000[0], 0);
  EXPECT_EQ(w1000[1], 31);
  EXPECT_EQ(w1000[63], 6);
}

TEST(Waveform, PainterBarsAndPlayedColours) {
  // The painter gets at most 48 bars, and shorter lists keep their length; with no waveform it
  // gets 40 equal low bars. Values outside 0 to 31 are clamped.
  EXPECT_EQ(voice::barsOf(std::vector<int64_t>(64, 9)).size(), 48u);
  EXPECT_EQ(voice::barsOf(std::vector<int64_t>(20, 9)).size(), 20u);
  EXPECT_EQ(voice::barsOf({}), std::vector<int64_t>(40, 6));
  EXPECT_EQ(voice::barsOf({-3, 40}), (std::vector<int64_t>{0, 31}));
  // Ten full bars on 100 × 20: the middle of bar i is at x = 10i + 5.
  const KvColor played = KvColor::hex(0xFF0000), rest = KvColor::hex(0x0000FF);
  // Chosen around bar middles: 0.05 is exactly the middle of bar 0 and already colours it, 0.3
  // colours bars 0 to 2 (middles 0.05 to 0.25), 0.94 stops short of bar 9 at 0.95.
  for (double progress : {0.0, 0.05, 0.3, 0.94, 1.0}) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 20);
    cairo_t* cr = cairo_create(s);
    waveform_painter::paint(cr, 100, 20, std::vector<int64_t>(10, 31), progress, played, rest);
    // Drawing must be flushed before the pixels are read directly. The stride is in bytes, and
    // dividing by 4 turns it into pixels; row 10 runs through the middle of the bars.
    cairo_surface_flush(s);
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int i = 0; i < 10; ++i) {
      const uint32_t p = px[10 * stride + 10 * i + 5];
      const bool red = (p & 0xFF0000) == 0xFF0000 && (p & 0xFF) == 0;
      EXPECT_EQ(red, progress >= (i + 0.5) / 10) << "progress " << progress << " bar " << i;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}

// The player plugin as the tests script it.
struct FakePlayer {
  kvembed::Messenger m;
  std::vector<std::pair<std::string, json>> calls;
  bool failPlay = false;
  FakePlayer() {
    // The handler holds `this`, so a FakePlayer must stay where it was built. A call is recorded
    // before it may fail, so a refused play still appears in `calls`.
    m.setMethodHandler(audio_player::kChannel, [this](const std::string& method, const json& a, kvembed::MethodResult r) {
      calls.emplace_back(method, a);
      if (method == "play" && failPlay) return r.error("open_failed", "cannot open");
      r.success();
    });
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.first);
    return out;
  }
  double callsOfRate() const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->first == "setRate") return it->second.value("rate", 0.0);
    return 0;
  }
  void event(json e) {
    // Addresses the event to the player that made the latest call; the loop ends after one round.
    // With no call yet the event goes out without a playerId.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      e["playerId"] = it->second.value("playerId", "");
      break;
    }
    m.sendEvent(audio_player::kChannel, e);
  }
};

class PlaybackTest : public ::testing::Test {
 protected:
  // A fresh player speaking to the fake plugin (made before `vp` is taken).
  static chat::VoicePlayback& fresh(FakePlayer& p) {
    // The messenger has to be in place before instance() gives the new player, and the old one has
    // to go first, or a player from an earlier test would answer.
    channel::setMessenger(&p.m);
    chat::VoicePlayback::resetForTests();
    return chat::VoicePlayback::instance();
  }
  ~PlaybackTest() override {
    chat::VoicePlayback::resetForTests();
    channel::setMessenger(nullptr);
  }
  FakePlayer plugin;
  chat::VoicePlayback& vp = fresh(plugin);
};

TEST_F(PlaybackTest, OneClipAtATimeAndBackRestarts) {
  int notes = 0;
  vp.changed.connect([&] { ++notes; });
  test_loop::await(vp.toggle(1, "http://h/a", 5000));
  EXPECT_TRUE(vp.playing());
  EXPECT_EQ(vp.mediaId(), 1);
  EXPECT_EQ(vp.durationMs(), 5000);
  plugin.event({{"event", "position"}, {"positionMs", 1200}});
  test_loop::drain();
  EXPECT_EQ(vp.positionMs(), 1200);
  test_loop::await(vp.toggle(2, "http://h/b", 3000));
  EXPECT_EQ(vp.mediaId(), 2);
  EXPECT_EQ(vp.positionMs(), 0);
  test_loop::await(vp.toggle(1, "http://h/a", 5000));
  EXPECT_EQ(vp.positionMs(), 0) << "back to A starts A afresh";
  // Each switch sends stop, setRate, play, even the first with nothing playing, and the return to
  // A is a third play, not a resume.
  EXPECT_EQ(plugin.methods(), (std::vector<std::string>{"stop", "setRate", "play", "stop", "setRate", "play", "stop",
                                                        "setRate", "play"}));
  EXPECT_EQ(plugin.calls.back().second["url"], "http://h/a");
  EXPECT_TRUE(vp.played(1) && vp.played(2));
  EXPECT_FALSE(vp.played(3));
  EXPECT_GE(notes, 4);
}

TEST_F(PlaybackTest, PauseResumeAndCompletionThenPlayAgain) {
  test_loop::await(vp.toggle(7, "http://h/c", 2000));
  test_loop::await(vp.toggle(7, "http://h/c", 2000));
  EXPECT_FALSE(vp.playing());
  EXPECT_EQ(plugin.calls.back().first, "pause");
  test_loop::await(vp.toggle(7, "http://h/c", 2000));
  EXPECT_TRUE(vp.playing());
  EXPECT_EQ(plugin.calls.back().first, "resume");
  plugin.event({{"event", "position"}, {"positionMs", 1900}});
  // Completion rewinds but keeps the clip as the current one, so the next toggle sends resume
  // instead of a new play.
  plugin.event({{"event", "complete"}});
  test_loop::drain();
  EXPECT_FALSE(vp.playing());
  EXPECT_EQ(vp.positionMs(), 0);
  EXPECT_EQ(vp.mediaId(), 7) << "the clip stays current";
  test_loop::await(vp.toggle(7, "http://h/c", 2000));
  EXPECT_TRUE(vp.playing());
  EXPECT_EQ(plugin.calls.back().first, "resume");
}

TEST_F(PlaybackTest, RatesSeeksAndAFailedStart) {
  std::vector<std::string> labels{voice::rateLabel(vp.rate())};
  for (int i = 0; i < 3; ++i) {
    test_loop::await(vp.cycleRate());
    labels.push_back(voice::rateLabel(vp.rate()));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"1×", "1.5×", "2.0×", "1×"}));
  // The fourth step leaves the rate at 1.5 while nothing plays; the clip started next must carry
  // it, since toggle sends setRate ahead of play.
  test_loop::await(vp.cycleRate());
  test_loop::await(vp.toggle(4, "http://h/d", 10000));
  EXPECT_EQ(plugin.callsOfRate(), 1.5);
  const size_t before = plugin.calls.size();
  test_loop::await(vp.seek(5, 0.5));
  EXPECT_EQ(plugin.calls.size(), before) << "another clip's waveform does not seek";
  test_loop::await(vp.seek(4, 0.25));
  EXPECT_EQ(plugin.calls.back().first, "seek");
  EXPECT_EQ(plugin.calls.back().second["positionMs"], 2500);
  // A failed play does not throw out of toggle: the clip becomes current but is not playing.
  plugin.failPlay = true;
  test_loop::await(vp.toggle(6, "http://h/broken", 1000));
  EXPECT_EQ(vp.mediaId(), 6);
  EXPECT_FALSE(vp.playing());
}

class VoiceViewWindow : public PlaybackTest {
 protected:
  VoiceViewWindow() { kv_style::installTheme(); }
  test_window::Window w{480, 260};
};

TEST_F(VoiceViewWindow, ShowsTheClipsStates) {
  chat::MediaInfo a;
  a.id = 11;
  a.kind = "voice";
  a.durationMs = 12400;
  for (int i = 0; i < 64; ++i) a.waveform.push_back((i * 7) % 32);
  chat::MediaInfo b;
  b.id = 12;
  b.kind = "voice";
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  auto* va = Gtk::make_managed<chat::VoiceView>(a, std::string("http://h/a"), KvRole::ink, KvRole::accent);
  auto* vb = Gtk::make_managed<chat::VoiceView>(b, std::nullopt, KvRole::ink, KvRole::accent);
  page->pack_start(*va, Gtk::PACK_SHRINK);
  page->pack_start(*vb, Gtk::PACK_SHRINK);
  page->show_all();
  detach(w.nav.push(page));
  test_window::settle();
  EXPECT_TRUE(va->dotShown());
  EXPECT_FALSE(va->chipText());
  // 12400 ms, cut to whole seconds. While idle the label shows the length; once active it shows
  // the position, so 6200 ms reads 0:06.
  EXPECT_EQ(va->timeText(), "0:12");
  EXPECT_TRUE(va->playEnabled());
  EXPECT_FALSE(vb->playEnabled()) << "no address yet, no playing";
  Gtk::Widget* chip = test_window::findClass(*va, "voice-rate-chip");
  ASSERT_NE(chip, nullptr);
  EXPECT_FALSE(chip->get_visible()) << "no chip while idle, though the page showed all";
  test_window::screenshot(w.win, "voice-idle");

  va->tapPlay();
  test_loop::drain();
  EXPECT_TRUE(va->active());
  EXPECT_FALSE(va->dotShown()) << "played once, the dot goes";
  EXPECT_EQ(va->chipText(), "1×");
  test_window::settle();
  EXPECT_TRUE(chip->get_visible());
  plugin.event({{"event", "position"}, {"positionMs", 6200}});
  test_loop::drain();
  test_window::settle();
  EXPECT_EQ(va->timeText(), "0:06");
  EXPECT_DOUBLE_EQ(va->progress(), 0.5);
  va->tapChip();
  test_loop::drain();
  EXPECT_EQ(va->chipText(), "1.5×");
  va->tapWaveform(75);
  test_loop::drain();
  EXPECT_EQ(plugin.calls.back().first, "seek");
  // The tap at x = 75 lands at half of 12400 ms, so the waveform counts as 150 wide.
  EXPECT_EQ(plugin.calls.back().second["positionMs"], 6200);
  const size_t calls = plugin.calls.size();
  vb->tapWaveform(75);
  test_loop::drain();
  EXPECT_EQ(plugin.calls.size(), calls) << "a clip not playing does not seek";
  test_window::settle();
  test_window::screenshot(w.win, "voice-playing");

  // The second clip's address is signed after its row was built: it becomes playable.
  auto& store = chat::ChatStore::instance();
  // The row takes up its new address when the store emits changed, so the entry must be in place
  // before the signal.
  store.signedUrls[12] = chat::SignedPair{std::nullopt, "/media/v1/media/12/file?u=1"};
  store.changed.emit();
  EXPECT_TRUE(vb->playEnabled());
  vb->tapPlay();
  test_loop::drain();
  EXPECT_TRUE(vb->active());
  EXPECT_EQ(plugin.calls.back().first, "play");
  // The store is a singleton and PlaybackTest does not clear it, so the entry is taken out by
  // hand.
  store.signedUrls.erase(12);
}

}  // namespace
