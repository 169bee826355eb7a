/*
 * Starts a child with its standard output piped, polls for its end without blocking, and drains
 * the pipe, which blocks until the write ends are closed.
 */
#include "support/child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace child_process {

GPid spawn(const std::string& program, const std::vector<std::string>& args, gint* out) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  GPid pid = 0;
  GError* err = nullptr;
  // Without DO_NOT_REAP_CHILD GLib would collect the child itself and exited could not wait for
  // it.
  const bool ok = g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                           &pid, nullptr, out, nullptr, &err);
  EXPECT_TRUE(ok) << (err ? err->message : "");
  g_clear_error(&err);
  return pid;
}

bool exited(GPid pid) {
  int status = 0;
  // WNOHANG returns 0 while the child still runs.
  return waitpid(pid, &status, WNOHANG) == pid;
}

std::string readAll(gint fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

}  // namespace child_process
