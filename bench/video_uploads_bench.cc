// The part-upload queue against the fake platform on loopback: 256 MiB through
// VideoUploads (throughput, growth of the peak resident memory, the longest main-loop
// stall while sending), beside uploads::uploadFile of the same file. The figures are
// taken with the fake in a process of its own, as a server is; then again with the fake
// on this loop and in this process, where its receiving (bodies, hashing) counts too, to
// show its share. Its request log, which keeps every body, is emptied as the upload goes.
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/session.h"
#include "app/video/api.h"
#include "app/video/creator/video_uploads.h"
#include "app/video/nav.h"
#include "fake_platform.h"
#include "resident_memory.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "shared/client/api_client.h"
#include "shared/client/uploads.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kSize = 256LL * 1024 * 1024;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

using resident_memory::resetPeak;
using resident_memory::statusKb;

// The longest gap between ticks of a 1 ms timer while it runs.
struct StallMeter {
  Clock::time_point last = Clock::now();
  double worstMs = 0;
  guint id = g_timeout_add(1, &StallMeter::tick, this);
  static gboolean tick(gpointer self) {
    auto* m = static_cast<StallMeter*>(self);
    const auto now = Clock::now();
    m->worstMs = std::max(m->worstMs, std::chrono::duration<double, std::milli>(now - m->last).count() - 1.0);
    m->last = now;
    return G_SOURCE_CONTINUE;
  }
  ~StallMeter() { g_source_remove(id); }
};

struct Figures {
  double seconds, peakGrowthMiB, stallMs;
};

template <class Run>
Figures measure(Run run) {
  resetPeak();
  const long before = statusKb("VmRSS");
  StallMeter meter;
  const auto t0 = Clock::now();
  run();
  const double took = seconds(t0);
  return {took, (statusKb("VmHWM") - before) / 1024.0, meter.worstMs};
}

// The log keeps each request's body: 256 MiB by the end, unless it is let go.
guint forgetRequests(fake::FakePlatform& platform) {
  return g_timeout_add(5, [](gpointer p) -> gboolean {
    static_cast<fake::FakePlatform*>(p)->clearRequests();
    return G_SOURCE_CONTINUE;
  }, &platform);
}

struct Server {
  std::string origin, token;
  int64_t userId = 0;
};

// The fake in a child process, forked before this one starts any thread; it serves until
// killed. Its origin, user and token come back over a pipe.
Server forkServer(pid_t& child) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  child = fork();
  if (child == 0) {
    close(fds[0]);
    fake::FakePlatform platform;
    auto [user, token] = platform.signedInUser();
    const guint forget = forgetRequests(platform);
    const std::string line = platform.origin() + " " + std::to_string(user.id) + " " + token + "\n";
    if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
    close(fds[1]);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    g_source_remove(forget);
    _exit(0);
  }
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  Server s;
  const size_t a = line.find(' '), b = line.find(' ', a + 1);
  if (a == std::string::npos || b == std::string::npos) std::abort();
  s.origin = line.substr(0, a);
  s.userId = std::stoll(line.substr(a + 1, b - a - 1));
  s.token = line.substr(b + 1);
  return s;
}

// The queue, then uploadFile, of `file` to `server`.
void runPair(const Server& server, const std::string& file, const char* where) {
  ApiClient api(server.origin);
  api.testSession({.token = server.token, .userId = server.userId, .role = "customer"});
  session::setRootApi(&api);
  const double mb = static_cast<double>(kSize) / 1e6;
  const std::string vid = test_loop::await(nav::videoApi().createVideo())["vid"].get<std::string>();
  const Figures queue = measure([&] {
    video::UploadRef t = video::VideoUploads::instance().start(vid, {file, "bench.mp4"}, kSize);
    test_loop::runUntil([&] { return t->state == video::UploadState::done || t->state == video::UploadState::failed; },
                        std::chrono::minutes(10));
    if (t->state != video::UploadState::done) std::printf("queue upload failed: %s\n", t->error.value_or("?").c_str());
  });
  const Figures direct = measure([&] {
    test_loop::await(uploads::uploadFile(api, {.path = file, .fileName = "bench2.mp4", .kind = "video_source", .purpose = "video"}),
                     std::chrono::minutes(10));
  });
  session::setRootApi(nullptr);
  std::printf("fake %s:\n", where);
  std::printf("  queue (VideoUploads):  256 MiB in %.3f s = %.1f MB/s, peak RSS growth %.1f MiB, longest stall %.1f ms\n",
              queue.seconds, mb / queue.seconds, queue.peakGrowthMiB, queue.stallMs);
  std::printf("  uploads::uploadFile:   256 MiB in %.3f s = %.1f MB/s, peak RSS growth %.1f MiB, longest stall %.1f ms\n",
              direct.seconds, mb / direct.seconds, direct.peakGrowthMiB, direct.stallMs);
  std::printf("  queue throughput / uploadFile throughput: %.2f\n", direct.seconds / queue.seconds);
}

}  // namespace

int main() {
  pid_t child = -1;
  const Server remote = forkServer(child);
  TempDir dir;
  prefs::useStoreAt(dir.file("prefs.sqlite"));
  secrets::forceFallback(true);

  const std::string file = dir.file("big.mp4");
  {
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 256; ++i) {
      for (size_t j = 0; j < block.size(); j += 4096) block[j] = static_cast<char>(i + j);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }

  // Targets: the queue's figures with the fake in its own process.
  runPair(remote, file, "in its own process (as a server is; the figures)");
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);

  fake::FakePlatform platform;
  auto [user, token] = platform.signedInUser();
  const guint forget = forgetRequests(platform);
  runPair({platform.origin(), token, user.id}, file, "in this process, on this loop (its receiving counts too)");
  g_source_remove(forget);
  return 0;
}
