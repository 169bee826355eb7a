// scripts/run-tests against a small CTest folder: a test that passes only on its second
// run is listed as flaky, the script still fails when a test fails for good, and a
// group's retry gets empty data, cache and config folders.
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome runTests(const std::string& build, std::vector<std::string> ctestArgs = {}) {
  const std::string script = std::string(KV_SOURCE_DIR) + "/scripts/run-tests";
  std::vector<const char*> argv{"bash", script.c_str(), build.c_str()};
  for (const auto& a : ctestArgs) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  Outcome o;
  gchar* out = nullptr;
  gint status = 0;
  GError* err = nullptr;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    nullptr, &status, &err)) {
    ADD_FAILURE() << (err ? err->message : "cannot run the script");
    g_clear_error(&err);
    return o;
  }
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = out ? out : "";
  g_free(out);
  return o;
}

TEST(RunTestsScript, ListsTestsThatPassedOnlyOnTheirSecondRun) {
  TempDir build;
  std::ofstream(build.file("CTestTestfile.cmake"))
      << "add_test(flaky \"sh\" \"-c\" \"test -e " << build.file("tried") << " || { touch " << build.file("tried")
      << "; exit 1; }\")\n"
      << "add_test(steady \"true\")\n"
      << "add_test(broken \"false\")\n";

  const Outcome all = runTests(build.path());
  EXPECT_NE(all.status, 0) << "a test that fails twice fails the run";
  // The list closes the output and names the flaky test alone: not the one that failed
  // for good, not the steady one.
  EXPECT_TRUE(all.out.ends_with("\nFlaky tests (passed only on the second run):\n  flaky\n")) << all.out;

  // Extra arguments go to CTest.
  const Outcome steady = runTests(build.path(), {"-R", "steady"});
  EXPECT_EQ(steady.status, 0) << steady.out;
  EXPECT_TRUE(steady.out.ends_with("\nNo flaky tests.\n")) << steady.out;
  EXPECT_EQ(steady.out.find("broken"), std::string::npos);
}

// A group that fails after leaving a file in its cache, then on its retry refuses to run
// over that file: the retry must start from empty folders.
TEST(RunTestsScript, ARetriedGroupStartsWithEmptyFolders) {
  TempDir build;
  const std::string program = build.file("group.sh");
  std::ofstream(program) << "#!/bin/sh\n"
                         << "for d in \"$XDG_DATA_HOME\" \"$XDG_CACHE_HOME\" \"$XDG_CONFIG_HOME\"; do\n"
                         << "  test -e \"$d/left\" && { echo \"left over in $d\"; exit 1; }\n"
                         << "  touch \"$d/left\" || exit 1\n"
                         << "done\n"
                         << "test -e " << build.file("tried") << " || { touch " << build.file("tried") << "; exit 1; }\n"
                         << "echo '[  PASSED  ] 1 test.'\n";
  g_chmod(program.c_str(), 0755);
  std::ofstream(build.file("CTestTestfile.cmake"))
      << "add_test(group \"cmake\" \"-DKV_PROGRAM=" << program << "\" \"-DKV_FILTER=S.*\" -P \"" << KV_SOURCE_DIR
      << "/tests/cmake/run_group.cmake\")\n";

  const Outcome o = runTests(build.path());
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(o.out.ends_with("\nFlaky tests (passed only on the second run):\n  group\n")) << o.out;
}

}  // namespace
