// The app's audio player client against the real plugin on a test sink: a synthesised
// ring played from memory in a loop, its events, stop and dispose.
#include "runtime/audio_player.h"

#include <gtest/gtest.h>

#include "app/chat/calls/ringtone.h"
#include "audio_player/audio_player_plugin.h"
#include "support/main_loop.h"

namespace {

using namespace std::chrono_literals;

TEST(AudioPlayerClient, PlaysLoopedBytesFromMemoryUntilStopped) {
  kvembed::Messenger m;
  auto plugin = audio_player_plugin::attach(m, nullptr, {"fakesink sync=true", 50});
  std::vector<audio_player::Event> events;
  {
    audio_player::AudioPlayer player(&m);
    player.listen([&](const audio_player::Event& e) { events.push_back(e); });
    test_loop::await(player.setLoop(true));
    // The ring is 2.56 s a loop; a looping player passes its end and goes on.
    test_loop::await(player.playBytes(ringtone::synthRingtone(true), "audio/wav"));
    ASSERT_TRUE(test_loop::runUntil([&] {
      for (const auto& e : events)
        if (e.kind == "position" && e.ms > 300) return true;
      return false;
    }));
    test_loop::await(player.stop());
    test_loop::await(player.dispose());
    EXPECT_TRUE(player.disposed());
    EXPECT_THROW(test_loop::await(player.playBytes({}, "audio/wav")), channel::PlatformError);
  }
  for (const auto& e : events) EXPECT_NE(e.kind, "error") << e.message;
  // Another player's id: its events are not this one's.
  audio_player::AudioPlayer a(&m), b(&m);
  EXPECT_NE(a.id(), b.id());
  test_loop::settle(100ms);
}

TEST(AudioPlayerClient, WithoutAPluginCallsFail) {
  kvembed::Messenger empty;
  audio_player::AudioPlayer player(&empty);
  EXPECT_THROW(test_loop::await(player.setLoop(true)), channel::PlatformError);
}

}  // namespace
