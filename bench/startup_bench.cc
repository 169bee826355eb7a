// Cold starts against the fake platform with consent stored, each in a fresh profile:
// process start → first frame, → the home's first frame (the brand splash's 2.2 s shown
// apart), and the idle home's resident memory 5 s later; medians of 20. The floor, in the
// same run: a bare gtkmm window with one CJK label (startup_floor), and each ratio to it.
// Needs a build with test hooks (the app reports its frames on stdout) and the API origin
// on loopback, as for make run; run it under an X server.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include "runtime/prefs.h"
#include "shared/start/privacy_gate_state.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 20;
constexpr double kSplashMs = 2200;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int originPort() {
  const std::string origin = KV_API_ORIGIN;
  const size_t colon = origin.rfind(':');
  const bool loopback = origin.rfind("http://127.0.0.1:", 0) == 0;
  return loopback && colon != std::string::npos ? std::atoi(origin.c_str() + colon + 1) : 0;
}

bool answers(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A child with its stdout on a pipe and its own environment.
struct Child {
  pid_t pid = 0;
  int out = -1;

  static std::optional<Child> spawn(const std::string& program, std::vector<std::string> args,
                                    const std::vector<std::string>& env) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    args.insert(args.begin(), program);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    Child c;
    const int rc = posix_spawn(&c.pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return std::nullopt;
    }
    c.out = fds[0];
    return c;
  }

  // The next line that begins with `prefix`, within `limit`; none on time-out or end.
  std::optional<std::string> lineStarting(const std::string& prefix, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
      for (size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
        std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        if (line.rfind(prefix, 0) == 0) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(out, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }

  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = 0;
    }
    if (out >= 0) close(out);
    out = -1;
  }

  std::string buffer;
};

// VmRSS of `pid` in kB.
long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The environment of a fresh profile under `dir`, consent to the current policy stored.
std::vector<std::string> freshProfile(const std::string& dir) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    if (kv.rfind("HOME=", 0) == 0 || kv.rfind("XDG_", 0) == 0 || kv.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0)
      continue;
    env.push_back(kv);
  }
  env.push_back("HOME=" + dir);
  for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    env.push_back(std::string(v) + "=" + dir + "/" + v);
  // No session bus: GIO would autolaunch one (an outlier that outlives the run); the
  // secrets then stay in the profile's own store.
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kv-no-bus");
  g_autofree char* data = g_build_filename(dir.c_str(), "XDG_DATA_HOME", "corvane", nullptr);
  g_mkdir_with_parents(data, 0700);
  g_autofree char* file = g_build_filename(data, "prefs.sqlite", nullptr);
  prefs::Store store(file);
  store.setString(privacy_gate::kPrefKey, privacy_gate::kPolicyVersion);
  return env;
}

void removeTree(const std::string& dir) {
  std::vector<std::string> rm{"/bin/rm", "-rf", dir};
  std::vector<char*> argv;
  for (auto& a : rm) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) waitpid(pid, nullptr, 0);
}

struct AppRun {
  double firstFrame, home;
  long rssKb;
};

std::optional<AppRun> appRun(const std::string& program) {
  char tmpl[] = "/tmp/kv-startup-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return std::nullopt;
  const std::string dir = tmpl;
  const std::vector<std::string> env = freshProfile(dir);
  const auto t0 = Clock::now();
  std::optional<Child> c = Child::spawn(program, {}, env);
  std::optional<AppRun> r;
  if (c) {
    auto first = c->lineStarting("kv-test: first-frame", std::chrono::seconds(30));
    const double firstMs = msSince(t0);
    auto home = first ? c->lineStarting("kv-test: home-first-frame", std::chrono::seconds(30)) : std::nullopt;
    const double homeMs = msSince(t0);
    if (home) {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      r = AppRun{firstMs, homeMs, residentKb(c->pid)};
    }
    c->stop();
  }
  removeTree(dir);
  return r;
}

struct FloorRun {
  double firstDraw;
  long rssKb;
};

std::vector<std::string> ownEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  return env;
}

// The floor prints "first-draw <ms> <kB>" with its time from the moment passed to it.
std::optional<FloorRun> floorRun(const std::string& program) {
  std::vector<std::string> env = ownEnvironment();
  const auto t0 = Clock::now();
  env.push_back("KV_FLOOR_T0_NS=" +
                std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count()));
  std::optional<Child> c = Child::spawn(program, {}, env);
  if (!c) return std::nullopt;
  auto line = c->lineStarting("first-draw ", std::chrono::seconds(30));
  std::optional<FloorRun> r;
  double ms = 0;
  long kb = 0;
  if (line && std::sscanf(line->c_str(), "first-draw %lf %ld", &ms, &kb) == 2) r = FloorRun{ms, kb};
  waitpid(c->pid, nullptr, 0);
  c->pid = 0;
  c->stop();
  return r;
}

}  // namespace

int main() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "startup_bench: no X display\n");
    return 1;
  }
  const int port = originPort();
  if (port == 0) {
    std::fprintf(stderr, "startup_bench: build with the API origin on loopback (%s)\n", KV_API_ORIGIN);
    return 1;
  }
  const std::string bundle = KV_BUNDLE_DIR;
  const std::string fakeProgram = bundle + "/../fake-platform";
  const std::string floorProgram = std::string(KV_BENCH_DIR) + "/startup_floor";

  std::optional<Child> fake = Child::spawn(fakeProgram, {"--port", std::to_string(port), "--seed"}, ownEnvironment());
  if (!fake) {
    std::fprintf(stderr, "startup_bench: %s did not start\n", fakeProgram.c_str());
    return 1;
  }
  for (int i = 0; i < 100 && !answers(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The seeded fake makes its videos' media on a build tree's first run, with video encoders
  // on every core: a start-up timed meanwhile measures those encoders.
  if (!fake->lineStarting("media ready", std::chrono::minutes(15)))
    std::fprintf(stderr, "startup_bench: the fake platform did not say its media is made\n");

  std::vector<double> first, home, appKb, floorMs, floorKb;
  for (int i = 0; i < kRuns; ++i) {
    if (auto r = appRun(bundle + "/brenlo")) {
      first.push_back(r->firstFrame);
      home.push_back(r->home);
      appKb.push_back(static_cast<double>(r->rssKb));
    } else {
      std::fprintf(stderr, "startup_bench: app run %d reached no home\n", i + 1);
    }
    if (auto f = floorRun(floorProgram)) {
      floorMs.push_back(f->firstDraw);
      floorKb.push_back(static_cast<double>(f->rssKb));
    } else {
      std::fprintf(stderr, "startup_bench: floor run %d drew nothing\n", i + 1);
    }
  }
  fake->stop();
  if (first.empty() || floorMs.empty()) return 1;

  const double f = median(floorMs), fk = median(floorKb);
  const double a = median(first), h = median(home), k = median(appKb);
  std::printf("cold start against the fake platform, consent stored, medians of %zu app and %zu floor runs\n",
              first.size(), floorMs.size());
  std::printf("floor: bare gtkmm 1280x720 window, one CJK label: first draw %.1f ms, resident %.1f MiB\n", f,
              fk / 1024);
  std::printf("process start -> first frame: %.1f ms (%.2fx the floor)\n", a, a / f);
  std::printf("process start -> home's first frame: %.1f ms (%.2fx the floor), of which the brand splash %.0f ms;\n"
              "  without the splash %.1f ms (%.2fx the floor)\n",
              h, h / f, kSplashMs, h - kSplashMs, (h - kSplashMs) / f);
  std::printf("idle home 5 s later: resident %.1f MiB (%.2fx the floor)\n", k / 1024, k / fk);
  return 0;
}
