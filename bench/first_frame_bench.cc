// Time from starting brenlo to its first frame: the window is mapped only from the
// "first-frame" handler, so the MapNotify of the program's window marks it. Median of 20.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long windowPid(Display* d, Window w) {
  static const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, rest;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &rest, &data) == Success &&
      data != nullptr && count == 1 && format == 32)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data != nullptr) XFree(data);
  return pid;
}

// Waits for a MapNotify of a top-level window of `pid`.
bool waitForMap(Display* d, pid_t pid, Clock::time_point deadline) {
  const int fd = ConnectionNumber(d);
  while (Clock::now() < deadline) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify && windowPid(d, e.xmap.window) == pid) return true;
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    timeval tv{0, 100000};
    select(fd + 1, &fds, nullptr, nullptr, &tv);
  }
  return false;
}

std::optional<double> oneRun(Display* d) {
  char program[] = KV_BUNDLE_DIR "/brenlo";
  char* argv[] = {program, nullptr};
  const auto t0 = Clock::now();
  pid_t pid = 0;
  // Test builds print hook lines on stdout; keep the figures clean.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, program, &quiet, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return std::nullopt;
  const bool mapped = waitForMap(d, pid, t0 + std::chrono::seconds(60));
  const auto t1 = Clock::now();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (!mapped) return std::nullopt;
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "first_frame_bench: no X display\n");
    return 1;
  }
  // Without a session bus GIO would autolaunch one on the first run (an outlier that
  // then outlives the bench); the non-unique application needs none.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kv-no-bus", 0);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XFlush(d);
  constexpr int kRuns = 20;
  std::vector<double> ms;
  for (int i = 0; i < kRuns; i++) {
    auto t = oneRun(d);
    if (!t) {
      std::fprintf(stderr, "first_frame_bench: run %d showed no window\n", i + 1);
      continue;
    }
    ms.push_back(*t);
  }
  XCloseDisplay(d);
  if (ms.empty()) return 1;
  std::sort(ms.begin(), ms.end());
  const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
  std::printf("brenlo start to first frame: median %.1f ms over %zu runs (min %.1f, max %.1f)\n", median, ms.size(),
              ms.front(), ms.back());
  return 0;
}
