/*
 * Decides what a typed line means, then runs the matching request and publishes the outcome
 * through the changed signal. contactQueryOf is pure, and find() acts on the kind it returns. Each
 * coroutine first takes a shared_ptr to its own state, so the object survives a page that closes
 * in mid-request, and checks after the wait whether the result is still wanted. In
 * AddContactState, busy is shared by find() and add(), so only one of them runs at a time.
 */
#include "app/chat/pages/people/contacts_state.h"

#include <memory>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "runtime/text.h"
#include "shared/client/api_config.h"
#include "shared/client/api_errors.h"
#include "shared/client/api_shape.h"
#include "shared/client/link_paths.h"

namespace contacts_page {

namespace lenient = chat::lenient;

// The order of the tests matters: phone number, other digits, link, then username. Spaces and
// hyphens are dropped only for the number tests, so "chef-wang" stays as typed and is refused as a
// username.
ContactQuery contactQueryOf(const std::string& input) {
  static const text::Regex kSpacesAndHyphens("[\\s\\-]");
  static const text::Regex kMobile("^1[0-9]{10}$");
  static const text::Regex kDigits("^\\+?[0-9]+$");
  static const text::Regex kUsername("^[A-Za-z][A-Za-z0-9_]{4,31}$");
  const std::string trimmed = text::trim(input);
  const std::string compact = kSpacesAndHyphens.replaceAll(trimmed, "");
  // "+86 138-0013-8000" becomes "+8613800138000" and then "13800138000", which counts as a phone
  // number.
  const std::string number = compact.starts_with("+86") ? compact.substr(3) : compact;
  if (kMobile.matches(number)) return {ContactQueryKind::phone, number};
  // A username starts with a letter, so a line of digits that is no full mobile number, such as
  // "12345", can only be a mistyped number.
  if (kDigits.matches(compact)) return {ContactQueryKind::invalid, kShortNumber};
  if (trimmed.find(api_config::webHost() + "/") != std::string::npos) {
    const std::string link = trimmed.starts_with("http") ? trimmed : "https://" + trimmed;
    if (const std::optional<links::CardRef> ref = links::cardRefOf(link)) {
      if (ref->username) return {ContactQueryKind::username, *ref->username};
      if (ref->publicId) return {ContactQueryKind::publicId, *ref->publicId};
    }
    return {ContactQueryKind::link, link};
  }
  const std::string rest = trimmed.starts_with("@") ? trimmed.substr(1) : trimmed;
  // One letter and 4 to 31 more characters make 5 to 32 in all; "@chef_wang" gives "chef_wang".
  if (kUsername.matches(rest)) return {ContactQueryKind::username, rest};
  return {ContactQueryKind::invalid, kBadUsername};
}

// With 12 contacts, 3 of them online, this gives "联系人 12 · 3 人在线"; with nobody online, "联系人 12".
std::string contactsTitle(const std::optional<std::vector<chat::ChatUser>>& contacts) {
  if (!contacts) return "联系人";
  size_t online = 0;
  for (const chat::ChatUser& u : *contacts) online += u.lastSeen.online ? 1 : 0;
  std::string title = "联系人 " + std::to_string(contacts->size());
  if (online > 0) title += " · " + std::to_string(online) + " 人在线";
  return title;
}

Task<void> ContactsState::load() {
  auto self = shared_from_this();
  // Each load takes a new ticket, so when two overlap, the answer of the earlier one is dropped
  // even if it arrives last.
  const Ticket ticket = newGeneration();
  std::optional<std::string> failed;
  try {
    std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
    if (!api) throw ApiException(0, "聊天还没连上");
    Task<std::vector<chat::ChatUser>> call = api->contacts();
    std::vector<chat::ChatUser> list = co_await call;
    if (!isCurrent(ticket)) co_return;
    contacts = std::move(list);
    error.reset();
  } catch (const ApiException& e) {
    failed = e.message;
  } catch (const std::exception&) {
    failed = api_errors::messageOf(std::current_exception(), "加载失败");
  }
  // Repeated because a failure skips the check inside the try; an outdated error must not be shown
  // either.
  if (!isCurrent(ticket)) co_return;
  if (failed) error = failed;
  changed.emit();
}

Task<void> AddContactState::loadMe() {
  auto self = shared_from_this();
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) co_return;
  // The username only decorates the card row, so any failure is swallowed and the row keeps its
  // general text.
  try {
    Task<chat::Json> call = api->me();
    const chat::Json me = co_await call;
    if (!mounted()) co_return;
    const std::string name = lenient::_str(lenient::at(me, "username"));
    if (name.empty()) co_return;
    myUsername = name;
    changed.emit();
  } catch (...) {
  }
}

void AddContactState::clearShown() {
  user.reset();
  chat.reset();
  notice.reset();
  notFound = false;
}

void AddContactState::edited() {
  // Returns early when nothing is shown, which spares a redraw on every keystroke.
  if (!user && !chat && !notice && !notFound) return;
  clearShown();
  changed.emit();
}

Task<void> AddContactState::find(std::string input) {
  auto self = shared_from_this();
  const std::string trimmed = text::trim(input);
  if (trimmed.empty() || busy) co_return;
  const ContactQuery q = contactQueryOf(trimmed);
  clearShown();
  if (q.kind == ContactQueryKind::invalid) {
    notice = q.value;
    changed.emit();
    co_return;
  }
  if (q.kind == ContactQueryKind::link) {
    // Emitted before the link is routed, so the old result is gone from the page while the link
    // opens.
    changed.emit();
    bool handled = false;
    try {
      if (openLink) {
        Task<bool> routing = openLink(q.value);
        handled = co_await routing;
      }
    } catch (...) {
    }
    // A routed link needs no notice. A router that is not set, returns false or throws leaves
    // handled false and leads to the unknown-link message.
    if (!mounted() || handled) co_return;
    notice = kUnknownLink;
    changed.emit();
    co_return;
  }
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) co_return;
  busy = true;
  changed.emit();
  try {
    if (q.kind == ContactQueryKind::phone) {
      Task<chat::ChatUser> call = api->findByPhone(q.value);
      chat::ChatUser found = co_await call;
      if (mounted()) user = std::move(found);
    } else if (q.kind == ContactQueryKind::publicId) {
      Task<chat::ChatUser> call = api->resolvePublicId(q.value);
      chat::ChatUser found = co_await call;
      if (mounted()) user = std::move(found);
    } else {
      Task<chat::Json> call = api->resolve(q.value);
      const chat::Json reply = co_await call;
      if (mounted()) {
        // One name lookup can find a person or a public chat; any type but "user" is taken as a
        // chat.
        if (lenient::_str(lenient::at(reply, "type")) == "user")
          user = api_shape::parsed([&] { return chat::ChatUser::fromJson(lenient::at(reply, "user")); });
        else chat = lenient::_map(lenient::at(reply, "chat"));
      }
    }
  } catch (const ApiException& e) {
    if (mounted()) {
      notice = e.message;
      notFound = e.status == 404;
    }
  } catch (const std::exception&) {
    if (mounted()) notice = api_errors::messageOf(std::current_exception());
  }
  if (!mounted()) co_return;
  // Reached after success and failure alike, since the handlers above fall through; otherwise the
  // search button would stay disabled.
  busy = false;
  changed.emit();
}

Task<void> AddContactState::add() {
  auto self = shared_from_this();
  chat::ChatStore& store = chat::ChatStore::instance();
  std::shared_ptr<chat::ChatApi> api = store.api;
  if (!user || busy || !api) co_return;
  // Copied before the wait, during which an edit can reset user.
  const int64_t id = user->id;
  busy = true;
  changed.emit();
  try {
    Task<chat::ChatUser> call = api->addContact(id, "");
    chat::ChatUser added = co_await call;
    // Names across the chat screens pick up the change.
    store.users[added.id] = std::make_shared<chat::ChatUser>(added);
    // The store has been updated even if the page is gone; only the card and snackbar depend on
    // it. The copy for the store is made first, because the next line moves from added.
    if (mounted()) {
      user = std::move(added);
      if (message) message("已添加到联系人");
    }
  } catch (const std::exception&) {
    if (mounted() && message) message(api_errors::messageOf(std::current_exception()));
  }
  if (!mounted()) co_return;
  busy = false;
  changed.emit();
}

}  // namespace contacts_page
