// A private temporary folder per test, removed with everything in it.
#pragma once

#include <glib.h>

#include <filesystem>
#include <string>
#include <system_error>

// Owns the folder; a copy would remove it a second time, so copying is deleted.
class TempDir {
 public:
  TempDir() {
    // On failure this is null: the path stays empty and the destructor removes nothing.
    char* p = g_dir_make_tmp("kv-test-XXXXXX", nullptr);
    path_ = p ? p : "";
    g_free(p);
  }
  ~TempDir() {
    std::error_code ignored;
    // The error code overload reports failure without throwing.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
