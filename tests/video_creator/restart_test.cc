// Kill and restart: a client killed in the middle of a part upload, started again on the
// same preference file and token, picks the same file for the same upload; the server's
// chunk session lets only the missing chunks travel, and the part is attached once.
#include <signal.h>
#include <unistd.h>

#include "area_uploads.h"
#include "area_video.h"
#include "support/child_process.h"
#include "uploads_fixture.h"

namespace {

using namespace std::chrono_literals;

using UploadRestartTest = UploadsTest;

TEST_F(UploadRestartTest, KilledMidUploadSendsEachChunkOnceOverBothRuns) {
  const std::string vid = newDraft();
  const video::PickedFile picked = file("trip.mp4", 9 * 1024 * 1024);
  // The second chunk hangs: the first run is killed while it waits.
  fp.fault("PUT", "/media/v1/uploads/{id}/chunks/0", fake::Fault::lateHead(0ms).times(1));
  fp.fault("PUT", "/media/v1/uploads/{id}/chunks/{n}", fake::Fault::lateHead(60s).times(1));
  const std::vector<std::string> args{fp.origin(), dir() + "/client.sqlite", *api.token(), std::to_string(me.id), vid,
                                      picked.path};
  gint out = -1;
  GPid first = child_process::spawn(KV_UPLOAD_CLIENT, args, &out);
  ASSERT_TRUE(test_loop::runUntil([&] { return seen("PUT", "/media/v1/uploads/") == 2; }, 30s));
  test_loop::settle(200ms);
  kill(first, SIGKILL);
  ASSERT_TRUE(test_loop::runUntil([&] { return child_process::exited(first); }, 10s));
  close(out);
  EXPECT_EQ(seen("POST", "/video/v1/videos/"), 0u);
  fp.clearFaults();

  GPid second = child_process::spawn(KV_UPLOAD_CLIENT, args, &out);
  ASSERT_TRUE(test_loop::runUntil([&] { return child_process::exited(second); }, 60s)) << "the restarted client did not finish";
  EXPECT_EQ(child_process::readAll(out), "done \n");

  const auto& sessions = fp.model<area_uploads::Model>().uploads;
  ASSERT_EQ(sessions.size(), 1u);
  for (const auto& [index, count] : sessions.begin()->second.puts) EXPECT_EQ(count, 1) << "chunk " << index;
  EXPECT_EQ(sessions.begin()->second.puts.size(), 3u);
  EXPECT_EQ(fp.model<area_video::Model>().videos.at(vid).parts.size(), 1u);
}

}  // namespace
