// Kill and restart: a client killed in the middle of a part upload, started again on the
// same preference file and token, picks the same file for the same upload; the server's
// chunk session lets only the missing chunks travel, and the part is attached once.
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include "area_uploads.h"
#include "area_video.h"
#include "uploads_fixture.h"

namespace {

using namespace std::chrono_literals;

class UploadRestartTest : public UploadsTest {
 protected:
  GPid spawn(const std::vector<std::string>& args, gint* out) {
    std::vector<char*> argv{const_cast<char*>(KV_UPLOAD_CLIENT)};
    for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    GPid pid = 0;
    GError* err = nullptr;
    const bool ok = g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                             &pid, nullptr, out, nullptr, &err);
    EXPECT_TRUE(ok) << (err ? err->message : "");
    g_clear_error(&err);
    return pid;
  }
  static bool exited(GPid pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
  }
};

TEST_F(UploadRestartTest, KilledMidUploadSendsEachChunkOnceOverBothRuns) {
  const std::string vid = newDraft();
  const video::PickedFile picked = file("trip.mp4", 9 * 1024 * 1024);
  // The second chunk hangs: the first run is killed while it waits.
  fp.fault("PUT", "/media/v1/uploads/{id}/chunks/0", fake::Fault::lateHead(0ms).times(1));
  fp.fault("PUT", "/media/v1/uploads/{id}/chunks/{n}", fake::Fault::lateHead(60s).times(1));
  const std::vector<std::string> args{fp.origin(), dir() + "/client.sqlite", *api.token(), std::to_string(me.id), vid,
                                      picked.path};
  gint out = -1;
  GPid first = spawn(args, &out);
  ASSERT_TRUE(test_loop::runUntil([&] { return seen("PUT", "/media/v1/uploads/") == 2; }, 30s));
  test_loop::settle(200ms);
  kill(first, SIGKILL);
  ASSERT_TRUE(test_loop::runUntil([&] { return exited(first); }, 10s));
  close(out);
  EXPECT_EQ(seen("POST", "/video/v1/videos/"), 0u);
  fp.clearFaults();

  GPid second = spawn(args, &out);
  ASSERT_TRUE(test_loop::runUntil([&] { return exited(second); }, 60s)) << "the restarted client did not finish";
  char buf[256] = {};
  const ssize_t n = read(out, buf, sizeof buf - 1);
  close(out);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "done \n");

  const auto& sessions = fp.model<area_uploads::Model>().uploads;
  ASSERT_EQ(sessions.size(), 1u);
  for (const auto& [index, count] : sessions.begin()->second.puts) EXPECT_EQ(count, 1) << "chunk " << index;
  EXPECT_EQ(sessions.begin()->second.puts.size(), 3u);
  EXPECT_EQ(fp.model<area_video::Model>().videos.at(vid).parts.size(), 1u);
}

}  // namespace
