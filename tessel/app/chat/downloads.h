// The chat media files the user saved to disk, newest first, at most 300, kept in the
// preference store per user ("kv_chat_downloads_<user id>", removed with the user's
// other chat caches at sign-out). Listenable: the downloads tab redraws on `changed`.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/task.h"

namespace chat {

struct DownloadItem {
  int64_t mediaId = 0;
  std::string name;
  std::string mime;
  int64_t size = 0;
  std::string kind = "file";
  std::string path;
  int64_t chatId = 0;
  std::string chatTitle;
  WallTime at{};
  static DownloadItem fromJson(const Json& v);
  Json toJson() const;
  bool onThisDevice() const { return !path.empty(); }
};

class Downloads {
 public:
  static Downloads& instance();
  static constexpr size_t kCap = 300;
  static std::string keyFor(int64_t userId);

  // The list belongs to this user from now on (0: nobody; nothing is stored then).
  void setUser(int64_t userId);
  Task<void> load();
  Task<void> record(MediaInfo media, int64_t chatId, std::string chatTitle, std::string path);
  Task<std::optional<DownloadItem>> remove(int64_t mediaId);
  std::vector<DownloadItem> items() const { return items_; }

  sigc::signal<void()> changed;

 private:
  void _store();
  int64_t userId_ = 0;
  bool read_ = false;
  std::vector<DownloadItem> items_;
};

}  // namespace chat
