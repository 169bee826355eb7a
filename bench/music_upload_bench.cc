// A 200 MiB track through the studio's upload queue (MusicUploads) to the fake platform
// on loopback, the fake in a process of its own as a server is: throughput beside curl
// sending the same file to the same chunk endpoint in the same run, and the growth of
// this process's peak resident memory while the queue sends (the goal: about two chunks).
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/music/api.h"
#include "app/music/studio/music_uploads.h"
#include "area_music.h"
#include "area_uploads.h"
#include "fake_platform.h"
#include "resident_memory.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kSize = music::MusicUploads::kMaxSize;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Server {
  std::string origin, token, rid;
  int64_t userId = 0;
};

// The fake in a child process with an artist and a draft of the user's; it serves until
// killed and lets go of each request body it logs. The chunk size is the whole file when
// `whole`, for curl's single PUT.
Server forkServer(pid_t& child, bool whole) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  child = fork();
  if (child == 0) {
    close(fds[0]);
    fake::FakePlatform platform;
    auto [user, token] = platform.signedInUser();
    const std::string aid = area_music::addArtist(platform, "bench", user.id);
    const std::string tid = area_music::addTrack(platform, aid, "seed", 1000);
    const std::string rid = platform.model<area_music::Model>().tracks.at(tid).rid;
    platform.model<area_music::Model>().releases.at(rid).status = "draft";
    if (whole) platform.model<area_uploads::Model>().chunkSize = kSize;
    const guint forget = g_timeout_add(5, [](gpointer p) -> gboolean {
      static_cast<fake::FakePlatform*>(p)->clearRequests();
      return G_SOURCE_CONTINUE;
    }, &platform);
    const std::string line = platform.origin() + " " + std::to_string(user.id) + " " + token + " " + rid + "\n";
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
  gchar** parts = g_strsplit(line.c_str(), " ", 4);
  if (g_strv_length(parts) != 4) std::abort();
  Server s{parts[0], parts[2], parts[3], std::stoll(parts[1])};
  g_strfreev(parts);
  return s;
}

void stop(pid_t child) {
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
}

}  // namespace

int main() {
  TempDir dir;
  const std::string file = dir.file("track.flac");
  {
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 200; ++i) {
      for (size_t j = 0; j < block.size(); j += 4096) block[j] = static_cast<char>(i + j);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  const double mb = static_cast<double>(kSize) / 1e6;

  // curl first: one PUT of the whole file as the only chunk of an upload session.
  pid_t child = -1;
  Server server = forkServer(child, true);
  double curlSeconds = 0;
  {
    const std::string auth = "Authorization: Bearer " + server.token;
    const std::string start = "curl -s -X POST -H '" + auth + "' -H 'Content-Type: application/json' -d '{\"size\":" +
                              std::to_string(kSize) +
                              ",\"name\":\"c.flac\",\"kind\":\"audio_source\",\"purpose\":\"music\"}' " + server.origin +
                              "/media/v1/uploads";
    std::string reply;
    if (FILE* p = popen(start.c_str(), "r")) {
      char buf[512];
      while (fgets(buf, sizeof buf, p)) reply += buf;
      pclose(p);
    }
    const size_t at = reply.find("\"id\":\"");
    const std::string id = at == std::string::npos ? "" : reply.substr(at + 6, reply.find('"', at + 6) - at - 6);
    const std::string put = "curl -s -o /dev/null -X PUT -H '" + auth +
                            "' -H 'Content-Type: application/octet-stream' --data-binary @" + file + " " + server.origin +
                            "/media/v1/uploads/" + id + "/chunks/0";
    const auto t0 = Clock::now();
    if (std::system(put.c_str()) != 0) std::printf("curl failed\n");
    curlSeconds = seconds(t0);
  }
  stop(child);

  server = forkServer(child, false);
  prefs::useStoreAt(dir.file("prefs.sqlite"));
  secrets::forceFallback(true);
  ApiClient api(server.origin);
  api.testSession({.token = server.token, .userId = server.userId, .role = "customer"});
  music::MusicApi musicApi(api);
  music::MusicUploads queue([&]() -> music::MusicApi& { return musicApi; });
  resident_memory::resetPeak();
  const long before = resident_memory::statusKb("VmRSS");
  const auto t0 = Clock::now();
  const music::TrackUploadRef t = queue.start(server.rid, music::PickedAudio::at(file), kSize, {.declaration = "original"});
  test_loop::runUntil([&] { return t->state == music::TrackUploadState::done || t->state == music::TrackUploadState::failed; },
                      std::chrono::minutes(10));
  const double queueSeconds = seconds(t0);
  const double growth = (resident_memory::statusKb("VmHWM") - before) / 1024.0;
  if (t->state != music::TrackUploadState::done) std::printf("queue upload failed: %s\n", t->error.value_or("?").c_str());
  stop(child);

  std::printf("music upload, 200 MiB over loopback (fake in its own process):\n");
  std::printf("  MusicUploads: %.3f s = %.1f MB/s, peak RSS growth %.1f MiB (goal: at most about 8 MiB)\n", queueSeconds,
              mb / queueSeconds, growth);
  std::printf("  curl:         %.3f s = %.1f MB/s\n", curlSeconds, mb / curlSeconds);
  std::printf("  queue / curl throughput: %.2f (goal: at least 0.80)\n", curlSeconds / queueSeconds);
  return 0;
}
