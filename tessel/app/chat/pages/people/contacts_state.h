// The contacts list and the add-contact lookup without GTK: what one typed line asks for,
// the list with its online count, and finding a person or a public chat, then adding.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace contacts_page {

enum class ContactQueryKind { phone, username, publicId, link, invalid };

struct ContactQuery {
  ContactQueryKind kind = ContactQueryKind::invalid;
  // The 11 digits, the username without "@", the public id, the (prefixed) link, or the
  // message to show.
  std::string value;
  bool operator==(const ContactQuery&) const = default;
};

inline constexpr const char* kShortNumber = "手机号要输完整的 11 位。Corvane号以字母开头,不会是纯数字";
inline constexpr const char* kBadUsername = "Corvane号是 5–32 位的英文字母、数字或下划线,以字母开头";
inline constexpr const char* kUnknownLink = "认不出这个链接";

// What the typed line asks for; pure.
ContactQuery contactQueryOf(const std::string& text);

// "联系人" before the first load; then the count, and " · N 人在线" when anyone is.
std::string contactsTitle(const std::optional<std::vector<chat::ChatUser>>& contacts);

class ContactsState : public ScreenState {
 public:
  std::optional<std::vector<chat::ChatUser>> contacts;
  std::optional<std::string> error;
  // A success replaces the list and clears the error; a failure keeps the list.
  Task<void> load();
};

class AddContactState : public ScreenState {
 public:
  bool busy = false;
  std::optional<chat::ChatUser> user;
  std::optional<chat::Json> chat;  // the "chat" map of a resolve reply
  std::optional<std::string> notice;
  bool notFound = false;  // the last lookup failed with 404
  std::optional<std::string> myUsername;
  // Routes a link inside the app: true when it did.
  std::function<Task<bool>(std::string link)> openLink;
  // A snackbar; called only while mounted.
  std::function<void(const std::string&)> message;

  // The user's own username for the card row; failures leave it absent.
  Task<void> loadMe();
  // Any edit of the input: what is shown goes.
  void edited();
  // The lookup of the typed line; nothing when it is blank or while busy.
  Task<void> find(std::string text);
  // Adds the shown user to the contacts.
  Task<void> add();

 private:
  void clearShown();
};

}  // namespace contacts_page
