#include "runtime/temp_folder.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/kv_clock.h"

namespace temp_folder {

namespace {

std::string& rootOverride() {
  static std::string root;
  return root;
}

std::string randomHex() {
  unsigned char raw[8];
  if (getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) throw Error("no random source");
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// One level: made 0700 when missing; an existing one must be a folder of ours, not a link.
void ensureDir(const std::string& dir, bool privateDir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw Error("cannot make " + dir + ": " + std::strerror(errno));
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) throw Error("cannot read " + dir);
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) throw Error(dir + " is not a folder");
  if (!privateDir) return;
  if (st.st_uid != geteuid()) throw Error(dir + " belongs to someone else");
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) throw Error("cannot make " + dir + " private");
}

}  // namespace

void setRootForTests(const std::string& root) { rootOverride() = root; }

std::string path() {
  const std::string root = rootOverride().empty() ? g_get_user_cache_dir() : rootOverride();
  g_autofree char* mine = g_build_filename(root.c_str(), "corvane", nullptr);
  g_autofree char* tmp = g_build_filename(mine, "tmp", nullptr);
  if (g_mkdir_with_parents(root.c_str(), 0700) != 0) throw Error("cannot make " + root);
  ensureDir(mine, true);
  ensureDir(tmp, true);
  return tmp;
}

std::string createFile(const std::string& prefix, const std::string& ext) {
  const std::string dir = path();
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string file =
        dir + "/" + prefix + std::to_string(kv_clock::nowMs()) + "_" + randomHex() + (ext.empty() ? "" : "." + ext);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return file;
    }
    if (errno != EEXIST) throw Error("cannot create a file in " + dir + ": " + std::strerror(errno));
  }
  throw Error("cannot create a new file in " + dir);
}

std::optional<std::vector<uint8_t>> readFile(const std::string& filePath) {
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(filePath.c_str(), &data, &size, nullptr)) return std::nullopt;
  std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + size);
  g_free(data);
  return out;
}

bool remove(const std::string& filePath) {
  if (filePath.empty()) return false;
  std::string dir;
  try {
    dir = path();
  } catch (const Error&) {
    return false;
  }
  if (filePath.rfind(dir + "/", 0) != 0 || filePath.find("/..") != std::string::npos) return false;
  return unlink(filePath.c_str()) == 0;
}

}  // namespace temp_folder
