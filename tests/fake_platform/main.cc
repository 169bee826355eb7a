// The fake platform as a program, for `make run`: serves until SIGTERM or SIGINT.
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "area_auth.h"
#include "area_calls.h"
#include "area_video.h"
#include "call_peer.h"
#include "fake_media.h"
#include "fake_model_server.h"
#include "fake_platform.h"
#include "support/json_mutation.h"

namespace {
// Returning 2 lets main hand the result straight back as the exit status, the same one a bad --set
// or --port gives; a failure while running gives 1.
int usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s [--port N] [--seed] [--tls] [--set KEY=JSON]...\n"
               "  --set username=5: every member `username` of every reply and socket frame becomes 5\n",
               self);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  fake::FakePlatform::Options opts;
  std::vector<std::pair<std::string, json_mutation::Json>> sets;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A trailing --set or --port with no value fails the `i + 1 < argc` test and falls through to
    // the usage text.
    if (a == "--set" && i + 1 < argc) {
      const std::string arg = argv[++i];
      const size_t eq = arg.find('=');
      // Starting as discarded sends an argument without "=" down the same error path as unreadable
      // JSON, which parse reports by a discarded value because exceptions are off. Only the first
      // "=" splits: username=5 has eq 8, so the key is "username" and the value the number 5.
      json_mutation::Json value(json_mutation::Json::value_t::discarded);
      if (eq != std::string::npos) value = json_mutation::Json::parse(arg.substr(eq + 1), nullptr, false);
      if (eq == 0 || value.is_discarded()) {
        std::fprintf(stderr, "bad --set %s: write KEY=JSON, e.g. username=5 or title=null\n", arg.c_str());
        return 2;
      }
      sets.emplace_back(arg.substr(0, eq), std::move(value));
    } else if (a == "--seed") {
      opts.seed = true;
    } else if (a == "--tls") {
      opts.tls = true;
    } else if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      // No digits leave `end` at the start and "80x" leaves it on the "x"; the range check keeps
      // the cast to 16 bits from wrapping.
      if (end == argv[i] || *end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "bad port: %s\n", argv[i]);
        return 2;
      }
      opts.port = static_cast<uint16_t>(port);
    } else {
      return usage(argv[0]);
    }
  }
  // Made outside the try block so that the catch branch can release it too.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  try {
    fake::FakePlatform platform(opts);
    if (!sets.empty()) {
      // The pairs are applied in command-line order, so for a repeated key the last one is applied
      // last.
      platform.everyReply = [sets](json_mutation::Json& j) {
        for (const auto& [key, value] : sets) json_mutation::setEvery(j, key, value);
      };
    }
    // The plus turns the lambda into the plain function pointer GLib takes. GLib calls it from the
    // main loop, not inside the signal handler, so quitting the loop here is allowed. Continuing
    // keeps both sources alive for the g_source_remove calls below.
    auto quit = +[](gpointer l) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(l));
      return G_SOURCE_CONTINUE;
    };
    const guint term = g_unix_signal_add(SIGTERM, quit, loop);
    const guint intr = g_unix_signal_add(SIGINT, quit, loop);
    // The seeded echo user answers calls, and calls back when asked, with a plugin peer.
    std::unique_ptr<webrtc_peer::CallPeer> echo;
    if (const fake::User* u = platform.userByPhone(area_calls::kEchoPhone)) {
      const int64_t id = u->id;
      echo = std::make_unique<webrtc_peer::CallPeer>([&platform, id](const nlohmann::json& f) { area_calls::fromBot(platform, id, f); });
      // Frames now pass both ways: the peer's own go to fromBot, and those for this user go to
      // onFrame. The entry holds a plain pointer, so `echo` must live as long as frames can
      // arrive.
      platform.model<area_calls::Model>().bots[id] = [peer = echo.get()](const nlohmann::json& f) { peer->onFrame(f); };
    }
    // A canned chat-completions server for the AI bots page's local model.
    fake::ModelServer model;
    model.canned = [&model](const fake::RecordedRequest&) {
      static const char* const lines[] = {"今天天气不错,适合出门吃碗面。", "夜宵别点太多,一碗粉就够了。",
                                          "楼下那家面馆的牛肉面,十五块,分量实在。"};
      // The index counts on the current request being recorded already: the first gives 1 - 1 = 0,
      // the fourth 3 % 3 = 0, the first line again.
      return fake::ModelServer::answer(lines[(model.requests().size() - 1) % 3]);
    };
    std::printf("listening on %s\n", platform.origin().c_str());
    for (const auto& [key, value] : sets)
      std::printf("every reply's `%s` is %s\n", key.c_str(), value.dump().c_str());
    std::printf("local model (AI 机器人页的地址): %s\n", model.endpoint().c_str());
    if (opts.seed) std::printf("demo sign-in: phone %s, SMS code %s\n", area_auth::kDemoPhone, area_auth::kDemoCode);
    // Output to a pipe or file is buffered, and the loop below blocks, so without this a reader
    // would not see the origin.
    std::fflush(stdout);
    // The seeded videos' and the kitchen camera's media, made (on a build tree's first run)
    // while the user signs in rather than when the first video opens.
    if (opts.seed) {
      auto clips = area_video::clipsInUse(platform);
      clips.push_back(fake_media::kCamera);
      // The thread gets its own copy of the clip list and never touches the platform; being
      // detached, it does not hold up quitting. An exception leaving a thread ends the process,
      // hence the catch inside.
      std::thread([clips] {
        try {
          for (const auto& clip : clips) fake_media::path(clip);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "fake-platform: media not made ahead: %s\n", e.what());
        }
        // Benches time nothing while the encoders run.
        std::printf("media ready\n");
        std::fflush(stdout);
      }).detach();
    }
    g_main_loop_run(loop);
    g_source_remove(term);
    g_source_remove(intr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake-platform: %s\n", e.what());
    g_main_loop_unref(loop);
    return 1;
  }
  g_main_loop_unref(loop);
  return 0;
}
