// Playback through a test sink: files, in-memory bytes, a loopback HTTP server, errors.
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include "audio_player/audio_player_plugin.h"
#include "plugin_fixture.h"
#include "support/main_loop.h"

namespace {

using namespace plugin_fixture;
using json = nlohmann::json;

// Fixture for the player tests. Members are built top to bottom and destroyed in reverse, so the
// messenger is there before the plugin and the client that use it and outlives both.
class AudioPlayerTest : public ::testing::Test {
 protected:
  kvembed::Messenger messenger;
  // The sink discards the sound, but sync=true makes it wait for the clock, so playback takes real
  // time and the waits below mean something.
  std::shared_ptr<void> plugin = audio_player_plugin::attach(messenger, nullptr, {"fakesink sync=true", 50});
  Client c{messenger, KV_AUDIO_PLAYER_CHANNEL};
  TempDir dir;

  // Builds a predicate for waitEvent. The lambda keeps only the pointer, so the text must outlive
  // it, as string literals do. An event without the key reads as "" and doesn't match.
  static auto is(const char* event) {
    return [event](const json& e) { return e.value("event", "") == event; };
  }
  // Counts over every event the client has collected, not just those since the last call.
  int count(const char* event) {
    int n = 0;
    for (const auto& e : c.events) n += e.value("event", "") == event;
    return n;
  }
  // Lists positions in arrival order without looking at the player, so each test that uses it
  // keeps to one playerId.
  std::vector<long long> positions() {
    std::vector<long long> out;
    for (const auto& e : c.events)
      if (e.value("event", "") == "position") out.push_back(e["positionMs"].get<long long>());
    return out;
  }
};

TEST_F(AudioPlayerTest, PlaysAFileWithSeekRateAndOneCompletion) {
  const std::string path = dir.file("tone.wav");
  // 1.6 s at 16000 Hz is 25600 samples, hence the 1600 ms expected below.
  ASSERT_TRUE(writeFile(path, sineWav(16000, 1.6)));
  c.ok("play", {{"playerId", "v"}, {"url", path}});
  auto duration = c.waitEvent(is("duration"));
  ASSERT_TRUE(duration);
  EXPECT_NEAR((*duration)["durationMs"].get<double>(), 1600, 20);

  // Playback must be under way before the seek. Going from about 150 to 900 is a forward jump,
  // which is what lets the sorted check further down hold.
  ASSERT_TRUE(c.waitEvent([](const json& e) { return e.value("event", "") == "position" && e["positionMs"] >= 150; }));
  c.ok("seek", {{"playerId", "v"}, {"positionMs", 900}});
  // After the seek, positions continue from 900 on.
  auto after = c.waitEvent([](const json& e) { return e.value("event", "") == "position" && e["positionMs"] >= 900; });
  ASSERT_TRUE(after);
  c.ok("setRate", {{"playerId", "v"}, {"rate", 2.0}});
  // Remembers where the events stand now, so ticks from before the rate change stay out of the
  // speed measurement.
  const size_t rateFrom = c.events.size();
  ASSERT_TRUE(c.waitEvent(is("complete"), std::chrono::seconds(5)));
  // At double speed the position runs twice as fast as the wall clock.
  std::vector<json> ticks;
  // Ticks at 1600 are left out: that is the closing position, and it would distort the ratio if it
  // didn't follow the playback pace.
  for (size_t i = rateFrom; i < c.events.size(); ++i)
    if (c.events[i].value("event", "") == "position" && c.events[i]["positionMs"] < 1600) ticks.push_back(c.events[i]);
  ASSERT_GE(ticks.size(), 2u);
  const double played = ticks.back()["positionMs"].get<double>() - ticks.front()["positionMs"].get<double>();
  const double wall = ticks.back()["_ms"].get<double>() - ticks.front()["_ms"].get<double>();
  // A short span makes the ratio too noisy to judge. Ticks of 1000 and 1300 that arrive 150 ms
  // apart give 300 / 150 = 2.0, well over the 1.5 limit.
  if (wall >= 100) {
    EXPECT_GT(played / wall, 1.5);
  }
  // Leaves time for a second "complete" to show up before they are counted.
  test_loop::spin(std::chrono::milliseconds(300));
  EXPECT_EQ(count("complete"), 1);
  auto pos = positions();
  EXPECT_TRUE(std::is_sorted(pos.begin(), pos.end())) << "positions went back without a seek back";
  EXPECT_EQ(pos.back(), 1600);

  // The source stays loaded: resume plays it again from the start.
  c.ok("resume", {{"playerId", "v"}});
  auto again = c.waitEvent(is("position"));
  ASSERT_TRUE(again);
  // A player still sitting at its end would report about 1600, and one back at the seek target
  // 900, so a value under 800 means a restart.
  EXPECT_LT((*again)["positionMs"].get<long long>(), 800);
  c.ok("pause", {{"playerId", "v"}});
  c.ok("dispose", {{"playerId", "v"}});
}

TEST_F(AudioPlayerTest, LoopsInMemoryWavWithoutCompleting) {
  const std::string wav = sineWav(16000, 0.3);
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(wav.data()), wav.size());
  // Set before playback begins, so the 300 ms clip can't reach its end while looping is still off.
  c.ok("setLoop", {{"playerId", "ring"}, {"loop", true}});
  c.ok("playBytes", {{"playerId", "ring"}, {"bytes", b64}, {"mimeType", "audio/wav"}});
  // The json argument made its own copy of the text, so the GLib buffer can go as soon as the call
  // returns.
  g_free(b64);
  // One second covers three full passes of the 300 ms clip, so several loop ends fall inside the
  // wait.
  test_loop::spin(std::chrono::milliseconds(1000));
  EXPECT_EQ(count("complete"), 0);
  auto pos = positions();
  ASSERT_GE(pos.size(), 5u);
  // A drop such as 250 followed by 20 marks the wrap to the next pass.
  EXPECT_FALSE(std::is_sorted(pos.begin(), pos.end())) << "a loop starts over";
  c.ok("stop", {{"playerId", "ring"}});
  // The count dates from before the stop call, so one tick that slipped in between is tolerated
  // below.
  const size_t n = pos.size();
  test_loop::spin(std::chrono::milliseconds(300));
  EXPECT_LE(positions().size(), n + 1) << "no ticks after stop";
}

// A loopback HTTP server with one WAV and nothing else.
class Server {
 public:
  // The handler receives this object's address, so a Server must stay where it was built for as
  // long as it listens. Requests are served from the main loop, which means they progress only
  // while the test spins it.
  explicit Server(std::string body) : body_(std::move(body)) {
    server_ = soup_server_new(nullptr, nullptr);
    // A null path registers the handler for every path, which is why it has to pick out /tone.wav
    // itself and answer 404 to the rest.
    soup_server_add_handler(
        server_, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer d) {
          auto* self = static_cast<Server*>(d);
          if (std::string(path) != "/tone.wav") {
            soup_server_message_set_status(msg, 404, nullptr);
            return;
          }
          soup_server_message_set_status(msg, 200, nullptr);
          soup_server_message_set_response(msg, "audio/wav", SOUP_MEMORY_COPY, self->body_.data(), self->body_.size());
        },
        this, nullptr);
    GError* err = nullptr;
    // Port 0 lets the system choose a free port, so parallel runs don't collide. The real port is
    // then read back from the server's URI list.
    EXPECT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err));
    GSList* uris = soup_server_get_uris(server_);
    gchar* s = g_uri_to_string(static_cast<GUri*>(uris->data));
    base_ = s;
    g_free(s);
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~Server() { g_object_unref(server_); }
  // The base ends in a slash and the path must start with one, so one is dropped: ":4000/" and
  // "/tone.wav" give ":4000/tone.wav".
  std::string url(const char* path) const { return base_.substr(0, base_.size() - 1) + path; }

 private:
  std::string body_;
  SoupServer* server_;
  std::string base_;
};

TEST_F(AudioPlayerTest, PlaysAnHttpUrl) {
  Server server(sineWav(16000, 0.4));
  c.ok("play", {{"playerId", "m"}, {"url", server.url("/tone.wav")}});
  ASSERT_TRUE(c.waitEvent(is("complete"), std::chrono::seconds(5)));
  EXPECT_GE(positions().size(), 2u);
}

TEST_F(AudioPlayerTest, UnplayableSourcesAnswerWithErrors) {
  // The body doesn't matter here, since the only request made to this server is for a path it
  // doesn't have.
  Server server("x");
  const std::string garbage = dir.file("garbage.wav");
  // This file exists and can be read, so its failure has to come from the content rather than from
  // opening it.
  ASSERT_TRUE(writeFile(garbage, std::string(4000, '\x5a')));
  const std::string unreadable = dir.file("locked.wav");
  ASSERT_TRUE(writeFile(unreadable, sineWav(16000, 0.2)));
  // Permissions go last, because the file has to be written first.
  g_chmod(unreadable.c_str(), 0);
  struct Case {
    const char* name;
    json args;
    const char* code;
  } cases[] = {
      {"missing file", {{"url", dir.file("none.wav")}}, "play_failed"},
      {"not audio", {{"url", garbage}}, "play_failed"},
      {"404", {{"url", server.url("/gone.wav")}}, "play_failed"},
      {"not a URL", {{"url", "no url"}}, "bad_args"},
  };
  // All cases share player "e", so failures pile up on the one player that must still play a good
  // file at the end.
  for (auto& k : cases) {
    k.args["playerId"] = "e";
    EXPECT_EQ(c.errorCode("play", k.args), k.code) << k.name;
  }
  if (access(unreadable.c_str(), R_OK) != 0) {  // root reads anything
    EXPECT_EQ(c.errorCode("play", {{"playerId", "e"}, {"url", unreadable}}), "play_failed");
  }
  // A failed play must not be reported as a finished one.
  EXPECT_EQ(count("complete"), 0);
  // The player still works after its failures.
  const std::string good = dir.file("good.wav");
  ASSERT_TRUE(writeFile(good, sineWav(16000, 0.2)));
  c.ok("play", {{"playerId", "e"}, {"url", good}});
  EXPECT_TRUE(c.waitEvent(is("complete"), std::chrono::seconds(5)));
}

TEST_F(AudioPlayerTest, RejectsBadArguments) {
  // The first five rows have a missing id, an empty id, a zero rate, a MIME type with a parameter
  // and text that isn't base64. The "fresh" rows are well formed but name a player that was never
  // given a source, and the last names an unknown method.
  struct Case {
    const char* method;
    json args;
    const char* code;
  } cases[] = {
      {"play", {{"url", "file:///x.wav"}}, "bad_args"},
      {"play", {{"playerId", ""}, {"url", "file:///x.wav"}}, "bad_args"},
      {"setRate", {{"playerId", "p"}, {"rate", 0}}, "bad_args"},
      {"playBytes", {{"playerId", "p"}, {"bytes", "AAAA"}, {"mimeType", "audio/wav;x=1"}}, "bad_args"},
      {"playBytes", {{"playerId", "p"}, {"bytes", "not base64!"}, {"mimeType", "audio/wav"}}, "bad_args"},
      {"resume", {{"playerId", "fresh"}}, "no_source"},
      {"seek", {{"playerId", "fresh"}, {"positionMs", 10}}, "no_source"},
      {"fly", {{"playerId", "p"}}, kvembed::kNotImplemented},
  };
  for (const auto& k : cases) EXPECT_EQ(c.errorCode(k.method, k.args), k.code) << k.method << " " << k.args.dump();
}

}  // namespace
