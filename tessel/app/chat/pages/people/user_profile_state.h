// The social profile of one user as the signed-in user sees it: the user record, the
// follow counts, the artist record, the busy flag of the actions, and the actions that
// send requests. The page draws it and asks the questions (alias, group, call).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace user_profile_page {

// A follow count: integers, numeric texts, else 0; from 10,000 in 万 ("1.2 万", "12346 万").
std::string vCount(const chat::Json& value);
// "/u/<public_id>" before "/@<username>" on the web origin; none without either.
std::optional<std::string> profileLink(const chat::ChatUser& user);

class UserProfileState : public ScreenState {
 public:
  // `artistOf` gives the user's artist record, none when there is none.
  using ArtistOf = std::function<Task<std::optional<chat::Json>>(int64_t userId)>;
  UserProfileState(int64_t userId, bool fromChat, ArtistOf artistOf);

  const int64_t userId;
  const bool fromChat;
  std::optional<chat::ChatUser> user;
  std::optional<std::string> error;
  bool busy = false;
  std::optional<chat::Json> followStats;
  std::optional<chat::Json> artist;
  // Shows a snackbar; called only while mounted.
  std::function<void(const std::string&)> snack;

  // The user, then the follow counts, then the artist.
  Task<void> load();
  Task<void> loadFollow();
  Task<void> loadArtist();
  // Busy while `action` runs, then a reload and `message` (none when empty); an
  // ApiException's message instead.
  Task<void> act(std::function<Task<void>()> action, std::string message);
  Task<void> toggleFollow();
  Task<void> toggleContact();
  Task<void> toggleBlock();
  // An empty alias clears it; the chat list reloads after.
  Task<void> saveAlias(std::string alias);
  Task<void> addBotTo(int64_t chatId, std::string chatTitle);

  std::string displayName() const;
  bool followed() const;
  // The private chat with the user in the store, or null.
  chat::ChatPtr privateChat() const;
  // Groups the user may invite to, in the list's order.
  std::vector<chat::ChatPtr> inviteGroups() const;

 private:
  void told(const std::string& text);
  ArtistOf artistOf_;
};

}  // namespace user_profile_page
