// API client figures against the fake platform on loopback: sequential and concurrent
// small GETs, and a 100 MiB resumable upload beside curl uploading the same file.
#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fake_platform.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "shared/client/api_client.h"
#include "shared/client/uploads.h"
#include "support/main_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A task starts running when it is created, so the first loop puts all n requests in flight and
// the second only collects them. Awaiting in order costs nothing extra: the total is set by the
// slowest call.
Task<void> concurrent(ApiClient& api, int n) {
  std::vector<Task<ApiClient::Json>> calls;
  for (int i = 0; i < n; ++i) calls.push_back(api.requestJson("GET", "/bench/ping"));
  for (auto& c : calls) co_await c;
}

}  // namespace

int main() {
  // g_mkdtemp writes the final name into its argument, which is why this is an array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/kv_api_bench_XXXXXX";
  const std::string dir = g_mkdtemp(tmpl);
  // The preferences go into the temporary directory, so the run leaves the user's own store alone
  // and the final remove_all takes them away too.
  prefs::useStoreAt(dir + "/prefs.sqlite");
  secrets::forceFallback(true);
  fake::FakePlatform platform;
  platform.route("GET", "/bench/ping", [](fake::Request&) { return fake::Reply::json({{"ok", true}}); });
  auto [user, token] = platform.signedInUser();
  ApiClient api(platform.origin());
  api.testSession({.token = token, .userId = user.id, .role = "customer"});

  test_loop::await(api.requestJson("GET", "/bench/ping"));  // warm the connection
  auto t0 = Clock::now();
  for (int i = 0; i < 1000; ++i) test_loop::await(api.requestJson("GET", "/bench/ping"));
  std::printf("sequential GETs: 1000 in %.3f s = %.0f calls/s\n", seconds(t0), 1000 / seconds(t0));

  t0 = Clock::now();
  test_loop::await(concurrent(api, 200));
  std::printf("concurrent GETs: 200 in %.3f s = %.0f calls/s\n", seconds(t0), 200 / seconds(t0));

  const std::string file = dir + "/big.bin";
  const int64_t size = 100LL * 1024 * 1024;
  {
    // The enclosing block closes the stream, so the whole file is flushed before the upload reads
    // it.
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) {
      // Changes one byte in every 4096. As j is a multiple of 256, the low byte of i + j is just
      // i: block 3 carries 3 at each of its 256 places, so no two blocks are alike.
      for (size_t j = 0; j < block.size(); j += 4096) block[j] = static_cast<char>(i + j);
      out.write(block.data(), block.size());
    }
  }
  // Decimal megabytes: 104857600 bytes are 104.86 MB, so the rates are in MB/s although the file
  // is 100 MiB.
  const double mb = size / 1e6;
  t0 = Clock::now();
  test_loop::await(uploads::uploadChunked(
      api, uploads::fileSource({.path = file, .fileName = "big.bin", .kind = "video_source", .purpose = "video"})));
  const double ours = seconds(t0);
  std::printf("resumable upload: 100 MiB in %.3f s = %.1f MB/s\n", ours, mb / ours);

  // curl runs as a child while this loop serves the fake platform.
  const std::string cmd = "curl -s -o /dev/null -H 'Authorization: Bearer " + token + "' -F kind=video_source -F purpose=video -F 'file=@" + file +
                          ";type=application/octet-stream' " + platform.origin() + "/media/v1/upload";
  gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"), const_cast<gchar*>(cmd.c_str()), nullptr};
  GPid pid = 0;
  bool done = false;
  t0 = Clock::now();
  // The child watch needs DO_NOT_REAP_CHILD; otherwise GLib reaps the process itself and the exit
  // never reaches the callback.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr)) return 1;
  g_child_watch_add(pid, [](GPid p, gint, gpointer d) { *static_cast<bool*>(d) = true; g_spawn_close_pid(p); }, &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  const double theirs = seconds(t0);
  std::printf("curl multipart upload: 100 MiB in %.3f s = %.1f MB/s\n", theirs, mb / theirs);
  // The size cancels out, leaving curl's time over ours: 2 s for ours and 1 s for curl gives 0.50,
  // and above 1 the client is faster.
  std::printf("ratio (ours / curl throughput): %.2f\n", theirs / ours);
  std::filesystem::remove_all(dir);
  return 0;
}
