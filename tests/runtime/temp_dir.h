// A private temporary folder per test, removed with everything in it.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>

#include <string>

class TempDir {
 public:
  TempDir() {
    char* p = g_dir_make_tmp("kv-runtime-XXXXXX", nullptr);
    // A folder that could not be made leaves the path empty, and removeTree then does nothing.
    path_ = p ? p : "";
    g_free(p);
  }
  ~TempDir() { removeTree(path_); }
  // A copy would delete the same folder a second time, perhaps while the other object still uses
  // it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  static void removeTree(const std::string& p) {
    if (p.empty()) return;
    if (GDir* d = g_dir_open(p.c_str(), 0, nullptr)) {
      while (const char* n = g_dir_read_name(d)) {
        const std::string child = p + "/" + n;
        // A link to a folder is unlinked, not entered, so nothing outside the tree is deleted.
        if (g_file_test(child.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK)) {
          removeTree(child);
        } else {
          g_unlink(child.c_str());
        }
      }
      g_dir_close(d);
    }
    // rmdir removes only empty folders, so it has to come last.
    g_rmdir(p.c_str());
  }
  std::string path_;
};
