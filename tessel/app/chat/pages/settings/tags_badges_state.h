// The signed-in user's own tags and badges: the last reply of the tags-badges call, the
// checks a new tag passes before it is sent, and the three kinds of change.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

class ApiClient;

namespace tags_badges_page {

// Trimmed, inner white space of any kind and length made one space.
std::string normaliseTag(const std::string& typed);

class TagsBadgesState : public ScreenState {
 public:
  explicit TagsBadgesState(ApiClient& api) : api_(api) {}

  std::optional<chat::Json> map;
  std::optional<std::string> error;
  bool busy = false;
  // Shows a message in place of the one on screen; called only while mounted.
  std::function<void(const std::string&)> message;

  std::vector<std::string> tags() const;
  bool tagsHidden() const;
  std::vector<chat::ProfileBadge> badges() const;
  int64_t tagsMax() const;
  int64_t tagMaxLen() const;
  std::string tagsFooter() const;
  std::string badgesFooter() const;
  // Why `typed` cannot be added, none when it can.
  std::optional<std::string> refusal(const std::string& typed) const;

  Task<void> load();
  // True when the change was stored. A tag being sent makes further adds wait their turn
  // out: they are ignored while busy, as the button is.
  Task<bool> addTag(std::string typed);
  Task<bool> removeTag(std::string tag);
  Task<bool> showTags(bool on);
  Task<bool> showBadge(std::string key, bool on);

 private:
  Task<bool> send(chat::Json body);
  void say(const std::string& text);
  ApiClient& api_;
};

}  // namespace tags_badges_page
