// The part-upload queue against the fake platform on loopback: 256 MiB through
// VideoUploads (throughput, growth of the peak resident memory, the longest main-loop
// stall while sending), beside uploads::uploadFile of the same file. The fake serves on
// the same loop and in the same process: its work (reading bodies, hashing) counts in both
// runs; its request log, which keeps every body, is emptied as the upload goes.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/session.h"
#include "app/video/api.h"
#include "app/video/creator/video_uploads.h"
#include "app/video/nav.h"
#include "fake_platform.h"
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

// kB of a line of /proc/self/status ("VmHWM", "VmRSS").
long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

// Starts a new peak: the kernel resets VmHWM to the current resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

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

}  // namespace

int main() {
  TempDir dir;
  prefs::useStoreAt(dir.file("prefs.sqlite"));
  secrets::forceFallback(true);
  fake::FakePlatform platform;
  auto [user, token] = platform.signedInUser();
  // The log keeps each request's body: 256 MiB by the end, unless it is let go.
  const guint forget = g_timeout_add(5, [](gpointer p) -> gboolean {
    static_cast<fake::FakePlatform*>(p)->clearRequests();
    return G_SOURCE_CONTINUE;
  }, &platform);
  ApiClient api(platform.origin());
  api.testSession({.token = token, .userId = user.id, .role = "customer"});
  session::setRootApi(&api);

  const std::string file = dir.file("big.mp4");
  {
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 256; ++i) {
      for (size_t j = 0; j < block.size(); j += 4096) block[j] = static_cast<char>(i + j);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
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

  std::printf("queue (VideoUploads):  256 MiB in %.3f s = %.1f MB/s, peak RSS growth %.1f MiB, longest stall %.1f ms\n",
              queue.seconds, mb / queue.seconds, queue.peakGrowthMiB, queue.stallMs);
  std::printf("uploads::uploadFile:   256 MiB in %.3f s = %.1f MB/s, peak RSS growth %.1f MiB, longest stall %.1f ms\n",
              direct.seconds, mb / direct.seconds, direct.peakGrowthMiB, direct.stallMs);
  std::printf("queue throughput / uploadFile throughput: %.2f\n", direct.seconds / queue.seconds);
  g_source_remove(forget);
  return 0;
}
