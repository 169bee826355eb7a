// What the shared-media page loads and shows, apart from its widgets: one state per tab
// paging through the chat's messages of its kind, newest first, and the rules of its rows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/paged.h"

namespace shared_media_page {

struct TabSpec {
  const char* label;
  const char* kind;  // the server's search kind
};
inline constexpr std::array<TabSpec, 4> kTabs = {
    {{"图片视频", "photo"}, {"文件", "file"}, {"链接", "link"}, {"语音", "voice"}}};

// A list's end nearer than this asks for the next page.
inline constexpr int kEndDistance = 400;

// The addresses of a message in the order of its entities: a text link's address, the
// text a url entity covers (only when it lies within the text).
std::vector<std::string> linkAddresses(const chat::ChatMessage& m);
// What a link row's tap opens: "https://" in front unless it starts with "http".
std::string openableAddress(const std::string& address);
// The sender's name + " · " + the message's list time.
std::string rowSubtitle(const chat::ChatMessage& m);
// The file row's title: the media's name, "文件" without one.
std::string fileTitle(const chat::ChatMessage& m);

class MediaTabState : public ScreenState {
 public:
  static std::shared_ptr<MediaTabState> create(int64_t chatId, std::string kind);

  int64_t chatId() const { return chatId_; }
  const std::string& kind() const { return kind_; }
  const std::vector<chat::MessagePtr>& items() const { return list_.items(); }
  bool more() const { return !list_.end(); }
  bool loading() const { return list_.loading() || list_.loadingMore(); }
  // The first page's failure (shown); a later page's failure only lets the next scroll retry.
  const std::optional<ApiException>& error() const { return list_.error(); }
  bool moreFailed() const { return list_.moreFailed(); }

  enum class Shows { error, items, spinner, empty };
  Shows shows() const;

  // The next page (the first until one arrived); nothing while one is on its way or at the end.
  Task<void> load();

 private:
  MediaTabState(int64_t chatId, std::string kind);
  int64_t chatId_;
  std::string kind_;
  Paged<chat::MessagePtr> list_;
};

}  // namespace shared_media_page
