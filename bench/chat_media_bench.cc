// Chat file download figures over loopback: a 200 MiB file fetched by the chat's
// downloader into its folder (MB/s and resident-memory growth) beside curl fetching the
// same URL in the same run. The server runs in a child process, so the memory measured
// is the downloader's alone.
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/chat/ui/media_save_io.h"
#include "fake_platform.h"
#include "support/main_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kSize = 200LL << 20;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// VmRSS of this process in bytes.
int64_t residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  return 0;
}

// Keeps the highest resident size seen in the int64_t at `top`.
gboolean sample(gpointer top) {
  auto* peak = static_cast<int64_t*>(top);
  *peak = std::max(*peak, residentBytes());
  return G_SOURCE_CONTINUE;
}

// The child: a fake platform that answers the file, its origin written to `out`.
[[noreturn]] void serve(int out) {
  fake::FakePlatform platform;
  std::string body(static_cast<size_t>(kSize), '\0');
  for (size_t i = 0; i < body.size(); i += 4096) body[i] = static_cast<char>(i / 4096);
  platform.route("GET", "/bench/file", [&body](fake::Request&) {
    fake::Reply r;
    r.body = body;
    r.contentType = "application/octet-stream";
    return r;
  });
  const std::string origin = platform.origin() + "\n";
  if (write(out, origin.data(), origin.size()) != static_cast<ssize_t>(origin.size())) _exit(1);
  close(out);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  _exit(0);
}

}  // namespace

int main() {
  int fds[2];
  if (pipe(fds) != 0) return 1;
  // Before anything of GLib starts threads here.
  const pid_t server = fork();
  if (server == 0) {
    close(fds[0]);
    serve(fds[1]);
  }
  close(fds[1]);
  std::string origin;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') origin += c;
  close(fds[0]);
  if (origin.empty()) return 1;

  char tmpl[] = "/tmp/kv_media_bench_XXXXXX";
  const std::string dir = g_mkdtemp(tmpl);
  g_setenv("XDG_CACHE_HOME", dir.c_str(), TRUE);
  const std::string url = media_save_io::downloadUrl(origin + "/bench/file");
  const double mb = double(kSize) / 1e6;

  // Warm the server's side (its copy of the body) and the loopback path with curl first.
  auto runCurl = [&] {
    // Into a file of the same folder, as the downloader writes one.
    const std::string cmd = "curl -s -o '" + dir + "/curl.bin' '" + url + "'";
    gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"), const_cast<gchar*>(cmd.c_str()), nullptr};
    GPid pid = 0;
    bool done = false;
    const auto t0 = Clock::now();
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr)) return -1.0;
    g_child_watch_add(pid, [](GPid p, gint, gpointer d) { *static_cast<bool*>(d) = true; g_spawn_close_pid(p); }, &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
    return seconds(t0);
  };
  runCurl();

  int64_t peak = 0;
  const int64_t before = residentBytes();
  const guint sampler = g_timeout_add(5, sample, &peak);
  const chat::MediaInfo media{.id = 1, .kind = "file", .size = kSize, .name = "big.bin"};
  auto t0 = Clock::now();
  const auto file = test_loop::await(media_save_io::_download(nullptr, url, media));
  const double ours = seconds(t0);
  g_source_remove(sampler);
  peak = std::max(peak, residentBytes());
  GStatBuf st{};
  const bool whole = file && g_stat(file->c_str(), &st) == 0 && st.st_size == kSize;
  std::printf("chat file download: 200 MiB in %.3f s = %.1f MB/s%s\n", ours, mb / ours, whole ? "" : " (INCOMPLETE)");
  std::printf("resident memory growth during it: %.1f MB\n", double(peak - before) / 1e6);

  const double theirs = runCurl();
  std::printf("curl on the same URL: 200 MiB in %.3f s = %.1f MB/s\n", theirs, mb / theirs);
  std::printf("ratio (ours / curl throughput): %.2f\n", theirs / ours);

  if (file) g_remove(file->c_str());
  g_remove((dir + "/curl.bin").c_str());
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return whole ? 0 : 1;
}
