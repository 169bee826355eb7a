// Preference store throughput: writes (each its own transaction), cached reads,
// batched writes, a multi-MB value, and reopening a full store.
#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "runtime/prefs.h"

namespace {

double secondsOf(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* what, int ops, double s) {
  std::printf("%-34s %8d ops  %9.1f ms  %12.0f ops/s\n", what, ops, s * 1e3, ops / s);
}

}  // namespace

int main() {
  char* dir = g_dir_make_tmp("prefs-bench-XXXXXX", nullptr);
  const std::string path = std::string(dir) + "/prefs.sqlite";
  constexpr int kN = 5000;
  const std::string text(100, 'x');
  {
    // The enclosing block ends this store's life before the reopen below, so that step loads from
    // the file with no other store open on it.
    prefs::Store s(path);
    report("setInt", kN, secondsOf([&] {
             for (int i = 0; i < kN; ++i) s.setInt("int." + std::to_string(i), i);
           }));
    report("setString (100 B)", kN, secondsOf([&] {
             for (int i = 0; i < kN; ++i) s.setString("str." + std::to_string(i), text);
           }));
    // Each round adds 0 to 4,999, which is 12,497,500, so 20 rounds reach 249,950,000. The sum is
    // never negative, and the check at the end of the block prints nothing.
    int64_t sum = 0;
    report("getInt (cached)", kN * 20, secondsOf([&] {
             for (int r = 0; r < 20; ++r)
               for (int i = 0; i < kN; ++i) sum += s.getInt("int." + std::to_string(i)).value_or(0);
           }));
    std::vector<std::pair<std::string, std::optional<prefs::Value>>> batch;
    for (int i = 0; i < kN; ++i) batch.emplace_back("batch." + std::to_string(i), prefs::Value{text});
    report("setMany (one transaction)", kN, secondsOf([&] { s.setMany(batch); }));
    const std::string big(5 * 1024 * 1024, 'b');
    report("setString (5 MB)", 10, secondsOf([&] {
             // The appended digit makes each value differ from the last one, while the single key
             // adds just one entry. That is why the reopened store has 3 * 5,000 + 1 = 15,001
             // keys.
             for (int i = 0; i < 10; ++i) s.setString("big", big + std::to_string(i));
           }));
    if (sum < 0) std::puts("");  // keeps the reads from being optimised away
  }
  // The temporary store is destroyed inside the lambda, so the time includes closing as well as
  // opening.
  report("reopen and load (15001 keys)", 1, secondsOf([&] { prefs::Store again(path); }));
  // SQLite may leave -wal and -shm files beside the database, and g_rmdir removes only an empty
  // directory, so all three names are unlinked first.
  for (const char* suffix : {"", "-wal", "-shm"}) g_unlink((path + suffix).c_str());
  g_rmdir(dir);
  g_free(dir);
  return 0;
}
