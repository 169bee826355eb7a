// The fake-platform program that `make run` starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "area_auth.h"
#include "raw_client_fixture.h"

namespace {

// Starts real child processes and judges them by their output, their exit status and what a client
// gets from their port. The first two tests run the fake server directly, once to serve and stop
// and then with port arguments it must reject. The last one runs the launcher script in a
// temporary folder with a small shell script in the app's place, and then checks that the port no
// longer answers.
TEST(FakePlatformProgram, PrintsItsPortServesAndStopsOnSigterm) {
  const std::string bin = std::string(KV_BINARY_DIR) + "/fake-platform";
  // Port 0 lets the system choose a free port, so the real number has to be read from the
  // program's first line of output.
  const char* argv[] = {bin.c_str(), "--port", "0", "--seed", nullptr};
  GPid pid = 0;
  gint out = -1;
  GError* err = nullptr;
  // DO_NOT_REAP_CHILD keeps the program as a direct child of this process; without it the waitpid
  // below could not collect its exit status.
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &pid, nullptr, &out, nullptr, &err))
      << (err ? err->message : "");
  FILE* f = fdopen(out, "r");
  char line[256] = {0};
  // Blocks until the program prints a line, so it also serves as the wait for startup. If the
  // program exits without printing, fgets returns null and the test stops here.
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  unsigned port = 0;
  ASSERT_EQ(sscanf(line, "listening on http://127.0.0.1:%u", &port), 1) << line;
  EXPECT_GT(port, 0u);

  auto r = raw_client::fetch("GET", "http://127.0.0.1:" + std::to_string(port) + "/no-such-path");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(nlohmann::json::parse(r.body)["detail"], "Not Found");

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A process killed by the signal itself would fail WIFEXITED, so this asks for a handled SIGTERM
  // and an orderly exit with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Closed after the program has ended, since output written to a closed pipe would raise SIGPIPE
  // in it. This also closes the descriptor that fdopen took over.
  fclose(f);
  g_spawn_close_pid(pid);
}

TEST(FakePlatformProgram, RefusesBadArguments) {
  const std::string bin = std::string(KV_BINARY_DIR) + "/fake-platform";
  // One value is above the highest port, 65535, and the other is not a number.
  for (const char* arg : {"70000", "abc"}) {
    const char* argv[] = {bin.c_str(), "--port", arg, nullptr};
    gint status = 0;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                             nullptr, nullptr, &status, nullptr));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << arg;
  }
}

}  // namespace

namespace {

// scripts/run-app against a stand-in app: the fake platform answers while the app runs and
// is gone once the app has exited.
TEST(RunAppScript, ServesTheAppAndStopsTheFakePlatformAfterIt) {
  char* dir = g_dir_make_tmp("run-app-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string build = dir;
  g_free(dir);
  ASSERT_EQ(g_mkdir_with_parents((build + "/bundle").c_str(), 0700), 0);
  ASSERT_EQ(symlink((std::string(KV_BINARY_DIR) + "/fake-platform").c_str(), (build + "/fake-platform").c_str()), 0);
  // The stand-in app records what the server answered and the server's pid.
  const std::string app = build + "/bundle/brenlo";
  ASSERT_TRUE(g_file_set_contents(app.c_str(),
                                  "#!/bin/sh\n"
                                  "curl -s \"http://127.0.0.1:$PORT/nowhere\" > \"$OUT/answer\"\n",
                                  -1, nullptr));
  // The file was written without execute permission, which the script needs to start it.
  ASSERT_EQ(chmod(app.c_str(), 0700), 0);

  // A port that was free a moment ago.
  GSocket* s = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any = g_inet_socket_address_new(lo, 0);
  // Binding to port 0 makes the system assign a port, which is then read back. The socket is
  // released before the script starts, or the server could not bind the same port.
  ASSERT_TRUE(g_socket_bind(s, any, FALSE, nullptr));
  GSocketAddress* bound = g_socket_get_local_address(s, nullptr);
  const unsigned port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(lo);
  g_object_unref(s);

  const std::string script = std::string(KV_SOURCE_DIR) + "/scripts/run-app";
  const std::string portText = std::to_string(port);
  const char* argv[] = {"bash", script.c_str(), build.c_str(), portText.c_str(), nullptr};
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "PORT", portText.c_str(), TRUE);
  env = g_environ_setenv(env, "OUT", build.c_str(), TRUE);
  gint status = 0;
  gchar* said = nullptr;
  // Returns once the script has exited, so the answer file and the check that the port is closed
  // need no waiting.
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), env, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &said, nullptr,
                           &status, nullptr));
  g_strfreev(env);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // How to sign in as the owner of the seed data.
  EXPECT_NE(std::string(said).find(std::string("sign in as the demo user: phone ") + area_auth::kDemoPhone +
                                   ", SMS code " + area_auth::kDemoCode + "\n"),
            std::string::npos)
      << said;
  g_free(said);
  gchar* answer = nullptr;
  ASSERT_TRUE(g_file_get_contents((build + "/answer").c_str(), &answer, nullptr, nullptr));
  EXPECT_EQ(std::string(answer), R"({"detail":"Not Found"})");
  g_free(answer);

  auto after = raw_client::fetch("GET", "http://127.0.0.1:" + portText + "/nowhere");
  EXPECT_FALSE(after.gotHead);  // the fake platform is gone
  EXPECT_EQ(after.errorDomain, G_IO_ERROR);

  // g_rmdir removes empty folders only, so the files go first, then bundle, then the build folder.
  // Removing /fake-platform deletes the symlink and leaves the real program in place.
  for (const char* f : {"/answer", "/bundle/brenlo", "/fake-platform"}) g_remove((build + f).c_str());
  g_rmdir((build + "/bundle").c_str());
  g_rmdir(build.c_str());
}

}  // namespace
