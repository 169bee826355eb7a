// The chat settings hub and the username page without their widgets: the profile map,
// what each row reads from it, the four kinds of change, and the username field's rules.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/kv_clock.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"

namespace chat_settings_page {

// The page's title, which texts that send the user here build in: the remote "nav.chat"
// text (fallback "聊天") followed by "设置".
std::string chatSettingsTitle();
// The calendar day of `t` in China Standard Time (UTC+8), YYYY-MM-DD.
std::string _ymd(kv_clock::WallTime t);
std::string usernameRulesText();
// The bio as its row shows it: up to 12 characters whole, else 12 and "…".
std::string bioValue(const std::string& bio);

struct PrivacyItem {
  const char* key;
  const char* label;
  const char* note;
};
const std::vector<PrivacyItem>& privacyItems();
// "everyone", "contacts", "nobody" with their labels, in picker order.
const std::vector<std::pair<std::string, std::string>>& audiences();
// The label of an audience value, none for a value outside the three.
std::optional<std::string> audienceLabel(const std::string& value);

class SettingsState : public ScreenState {
 public:
  std::optional<chat::Json> me;
  std::optional<std::string> error;
  // Shows a snackbar; called only while mounted.
  std::function<void(const std::string&)> message;

  // The privacy value of `key` as text, "everyone" when missing.
  std::string privacy(const std::string& key) const;
  bool usernameSearch() const { return privacy("username_search") != "nobody"; }
  bool notify(const std::string& key) const;
  std::optional<std::string> username() const;
  std::optional<kv_clock::WallTime> nextChangeAt() const;
  std::string bio() const;

  Task<void> load();
  // One of the four PATCH bodies; the reply becomes `me`.
  Task<void> patch(chat::Json body);
  Task<void> saveBio(std::string text);
  // Sends only when `picked` differs from the current value.
  Task<void> choosePrivacy(std::string key, std::optional<std::string> picked);
  Task<void> setUsernameSearch(bool on);
  Task<void> setNotify(std::string key, bool on);
  // The two list caches gone, the list reloaded, then "已清除".
  Task<void> clearCache();
};

struct Confirmation {
  std::string title, body, label;
};

class UsernameState : public ScreenState {
 public:
  UsernameState(std::optional<std::string> username, std::optional<kv_clock::WallTime> nextChangeAt);

  const std::optional<std::string> username;
  const std::optional<kv_clock::WallTime> nextChangeAt;
  std::string text;  // the field's text
  std::string hint;
  bool ok;
  bool checking = false;
  bool saving = false;

  std::string candidate() const;
  bool locked() const;
  bool sameIgnoringCase() const;
  bool canSave() const;
  std::string current() const { return username.value_or(""); }
  // The question before a save, none when it is saved without asking.
  std::optional<Confirmation> confirmation(bool clearing) const;

  // Every edit of the field.
  void onChanged(std::string typed);
  // Asks through `confirm` when needed; the reply map on success.
  Task<std::optional<chat::Json>> save(bool clearing, std::function<Task<bool>(Confirmation)> confirm);

 private:
  Task<void> check(std::string name);
  timer::Handle debounce_;
};

}  // namespace chat_settings_page
