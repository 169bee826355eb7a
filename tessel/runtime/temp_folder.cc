/*
 * Makes the private temporary folder and creates, reads and deletes files for callers. path(),
 * subfolder(), createFile() and remove() all go through the same level-by-level check on each
 * call, so nothing is cached and no setup call is needed. The only shared state is the root
 * override, which path() consults each time. readFile() stands apart: it takes a path from
 * anywhere and does not consult the folder.
 */
#include "runtime/temp_folder.h"

#include <fcntl.h>
#include <glib.h>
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

// One level: made 0700 when missing; an existing one must be a folder of ours, not a link.
void ensureDir(const std::string& dir, bool privateDir) {
  // EEXIST is let through so that the checks below judge whatever already has the name.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw Error("cannot make " + dir + ": " + std::strerror(errno));
  struct stat st {};
  // lstat() reports on the name itself; stat() would follow a link and describe its target.
  if (lstat(dir.c_str(), &st) != 0) throw Error("cannot read " + dir);
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) throw Error(dir + " is not a folder");
  if (!privateDir) return;
  if (st.st_uid != geteuid()) throw Error(dir + " belongs to someone else");
  // 0755 & 077 is 055, so the mode is reset; 0700 gives 0 and chmod() is skipped.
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

std::string subfolder(const std::vector<std::string>& segments) {
  std::string dir = path();
  for (const auto& seg : segments) {
    if (seg.empty() || seg == "." || seg == ".." || seg.find('/') != std::string::npos)
      throw Error("not a folder name: " + seg);
    dir += "/" + seg;
    // Each level must exist before the next is added, since mkdir() makes one level only.
    ensureDir(dir, true);
  }
  return dir;
}

std::string createFile(const std::string& prefix, const std::string& ext) {
  const std::string dir = path();
  // GLib fills the X's with random characters and opens with O_EXCL.
  std::string name = dir + "/" + prefix + std::to_string(kv_clock::nowMs()) + "_XXXXXX" + (ext.empty() ? "" : "." + ext);
  // The chosen characters are written back into `name`, which then holds the real path.
  const int fd = g_mkstemp_full(name.data(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw Error("cannot create a file in " + dir + ": " + std::strerror(errno));
  close(fd);
  return name;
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
  // The added slash keeps a sibling such as ".../tmpx/a" from passing as a path inside ".../tmp".
  if (filePath.rfind(dir + "/", 0) != 0 || filePath.find("/..") != std::string::npos) return false;
  return unlink(filePath.c_str()) == 0;
}

}  // namespace temp_folder
