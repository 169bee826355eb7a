// A client for the kill-and-restart test of the part uploads: signed in with a given token
// on a given preference file, it picks a file for an upload, waits for its task to end and
// prints the task's end state (it may be killed long before).
//
//   video_upload_client <origin> <prefs> <token> <user> <vid> <file>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/session.h"
#include "app/video/creator/video_uploads.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "shared/client/api_client.h"

int main(int argc, char** argv) {
  if (argc < 7) return 2;
  const std::string origin = argv[1], prefsPath = argv[2], token = argv[3], vid = argv[5], path = argv[6];
  prefs::useStoreAt(prefsPath);
  secrets::forceFallback(true);
  ApiClient api(origin);
  api.testSession({.token = token, .userId = std::stoll(argv[4]), .name = "客户端", .role = "customer"});
  session::setRootApi(&api);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
  video::UploadRef task = video::VideoUploads::instance().start(vid, {path, "trip.mp4"}, size);
  video::VideoUploads::instance().changed.connect([task] {
    if (task->state != video::UploadState::done && task->state != video::UploadState::failed) return;
    std::printf("%s %s\n", task->state == video::UploadState::done ? "done" : "failed", task->error.value_or("").c_str());
    std::fflush(stdout);
    _exit(0);  // no leak report at exit: this program is only a probe
  });
  g_main_loop_run(loop);
  return 0;
}
