// Creating a group or a channel without GTK: the texts by type, the photo upload and the
// creation, which never runs twice once the server has made the chat.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace new_chat_page {

// The page's texts for "group" or "channel".
struct Wording {
  std::string title, nameLabel, refusal, note;
};
Wording wordingOf(const std::string& type, size_t memberCount);

// "有 N 人设置了不让直接拉进群,在群资料里把邀请链接发给他们"; none for nobody.
std::optional<std::string> skippedNotice(size_t skipped);

class NewChatState : public ScreenState {
 public:
  NewChatState(std::string type, std::vector<int64_t> memberIds);

  const std::string type;
  const std::vector<int64_t> memberIds;
  std::string photo;  // the uploaded photo's public address, "" until one is
  bool busy = false;
  // A snackbar; called only while mounted.
  std::function<void(const std::string&)> message;

  // Uploads the picked file as the photo; a refusal keeps the previous one.
  Task<void> uploadPhoto(std::string path);
  // The created chat's id to open, once it is in the store; none when refused or closed.
  Task<std::optional<int64_t>> create(std::string title, std::string about);
};

}  // namespace new_chat_page
