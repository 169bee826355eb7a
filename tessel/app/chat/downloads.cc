/*
 * Keeps one user's saved-media list in memory and mirrors it as a JSON array under that user's
 * preference key. The stored text is read once per user, on the first load. Recording and removing
 * both load first, change the list, emit `changed` and then write the whole list back. Switching
 * user drops the list, so the next load reads the other key.
 */
#include "app/chat/downloads.h"

#include <glib.h>

#include <algorithm>

#include "runtime/prefs.h"

namespace chat {
namespace {

// Null counts as 0, but a value that gives no number throws, which ends the loop in `load`.
int64_t storedNumber(const Json& v, const char* what) {
  if (v.is_null()) return 0;
  auto n = json_keys::truncatedOf(v);
  if (!n) throw FormatError(std::string("download `") + what + "` is not a number");
  return *n;
}

std::string fallbackName(const std::string& kind) {
  if (kind == "photo") return "图片";
  if (kind == "video") return "视频";
  if (kind == "gif") return "GIF";
  if (kind == "voice") return "语音";
  if (kind == "video_note") return "视频消息";
  return "文件";
}

}  // namespace

DownloadItem DownloadItem::fromJson(const Json& v) {
  using lenient::at;
  DownloadItem d;
  d.mediaId = storedNumber(at(v, "media_id"), "media_id");
  d.name = lenient::_str(at(v, "name"));
  d.mime = lenient::_str(at(v, "mime"));
  d.size = storedNumber(at(v, "size"), "size");
  d.kind = lenient::_str(at(v, "kind"), "file");
  d.path = lenient::_str(at(v, "path"));
  d.chatId = storedNumber(at(v, "chat_id"), "chat_id");
  d.chatTitle = lenient::_str(at(v, "chat_title"));
  d.at = lenient::_time(at(v, "at")).value_or(WallTime{});
  return d;
}

Json DownloadItem::toJson() const {
  return {{"media_id", mediaId}, {"name", name}, {"mime", mime}, {"size", size}, {"kind", kind},
          {"path", path}, {"chat_id", chatId}, {"chat_title", chatTitle}, {"at", lenient::localIso(at)}};
}

Downloads& Downloads::instance() {
  // Never deleted, so the list and its signal outlive static destruction at exit.
  static Downloads* d = new Downloads();
  return *d;
}

std::string Downloads::keyFor(int64_t userId) { return "kv_chat_downloads_" + std::to_string(userId); }

void Downloads::setUser(int64_t userId) {
  if (userId == userId_) return;
  userId_ = userId;
  read_ = false;
  // Entries left here would be written under the new user's key by the next `_store`.
  items_.clear();
  changed.emit();
}

Task<void> Downloads::load() {
  if (read_) co_return;
  // Set before reading, so a missing or empty list is not looked up again until the user changes.
  read_ = true;
  if (userId_ == 0) co_return;
  try {
    auto text = prefs::instance().getString(keyFor(userId_));
    if (!text || text->empty()) co_return;
    const Json list = Json::parse(*text);
    if (!list.is_array()) co_return;
    items_.clear();
    for (const auto& e : list)
      if (e.is_object()) items_.push_back(DownloadItem::fromJson(e));
    changed.emit();
  } catch (const std::exception& e) {
    g_debug("downloads not read: %s", e.what());
  }
}

Task<void> Downloads::record(MediaInfo media, int64_t chatId, std::string chatTitle, std::string path) {
  // `_store` overwrites the whole key; without this load, earlier entries would be lost.
  co_await load();
  // Saving the same media again moves it to the front instead of listing it twice.
  std::erase_if(items_, [&](const DownloadItem& d) { return d.mediaId == media.id; });
  DownloadItem d;
  d.mediaId = media.id;
  d.name = media.name.empty() ? fallbackName(media.kind) : media.name;
  d.mime = media.mime;
  d.size = media.size;
  d.kind = media.kind;
  d.path = std::move(path);
  d.chatId = chatId;
  d.chatTitle = std::move(chatTitle);
  d.at = kv_clock::now();
  items_.insert(items_.begin(), std::move(d));
  // With 300 entries, the insert makes 301 and the last, oldest one is dropped.
  if (items_.size() > kCap) items_.resize(kCap);
  changed.emit();
  _store();
}

Task<std::optional<DownloadItem>> Downloads::remove(int64_t mediaId) {
  co_await load();
  auto it = std::find_if(items_.begin(), items_.end(), [&](const DownloadItem& d) { return d.mediaId == mediaId; });
  if (it == items_.end()) co_return std::nullopt;
  // Copied first, since the erase invalidates `it`.
  DownloadItem gone = *it;
  items_.erase(it);
  changed.emit();
  _store();
  co_return gone;
}

void Downloads::_store() {
  if (userId_ == 0) return;
  Json list = Json::array();
  for (const auto& d : items_) list.push_back(d.toJson());
  // By default `dump` throws on invalid UTF-8; here such bytes are stored as U+FFFD.
  prefs::instance().setString(keyFor(userId_), list.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace chat
