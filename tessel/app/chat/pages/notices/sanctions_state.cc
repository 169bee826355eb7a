/*
 * Loads the user's sanctions, sends appeals, and derives the lines a card shows from the raw JSON
 * entries. _load() fills active and history, emits changed and may then open the appeal form for
 * the sanction the page was opened for; submitAppeal() reports through message and starts _load()
 * again, so the card picks up its new appeal state. After each await the code checks mounted()
 * before it writes state or calls back.
 */
#include "app/chat/pages/notices/sanctions_state.h"

#include <cstdio>
#include <memory>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"
#include "shared/models/chat_lenient.h"
#include "shared/models/iso_time.h"

namespace sanctions_page {

namespace lenient = chat::lenient;

namespace {

// Lenient by design of its checks: a missing key or a value that is not an array gives an empty
// list, and elements that are not objects are dropped, so later code can treat each entry as an
// object.
std::vector<Json> listOf(const Json& reply, const char* key) {
  std::vector<Json> out;
  const Json& v = lenient::at(reply, key);
  if (!v.is_array()) return out;
  for (const Json& e : v)
    if (e.is_object()) out.push_back(e);
  return out;
}

}  // namespace

Task<void> SanctionsState::_load() {
  auto self = shared_from_this();
  std::optional<std::string> failed;
  try {
    std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
    if (!api) throw ApiException(0, "聊天还没连上");
    Task<Json> call = api->mySanctions();
    const Json reply = co_await call;
    if (!mounted()) co_return;
    active = listOf(reply, "active");
    history = listOf(reply, "history");
    loading = false;
    error.reset();
    changed.emit();
    if (sanctionId && !autoOpened) {
      // Set before the entry is looked up, so there is one attempt per page: the reload after an
      // appeal does not open the form again, even if the first answer lacked the sanction.
      autoOpened = true;
      const Json* entry = target();
      if (entry && lenient::_bool(lenient::at(*entry, "can_appeal")) && openAppeal) openAppeal(*entry);
    }
    co_return;
  } catch (const std::exception&) {
    failed = api_errors::messageOf(std::current_exception());
  }
  if (!mounted()) co_return;
  loading = false;
  error = failed;
  changed.emit();
}

Task<bool> SanctionsState::submitAppeal(Json entry, std::string reason) {
  auto self = shared_from_this();
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api || !mounted()) co_return false;
  try {
    Task<Json> call = api->appealSanction(lenient::_int(lenient::at(entry, "id")), text::trim(reason));
    co_await call;
  } catch (const std::exception&) {
    if (mounted() && message) message(api_errors::messageOf(std::current_exception()));
    co_return false;
  }
  // The server has taken the appeal, so the answer is still true; only the message and the reload
  // are skipped.
  if (!mounted()) co_return true;
  if (message) message("申诉已提交");
  // Not awaited, so the form can close without waiting for the fresh lists.
  detach(_load());
  co_return true;
}

// The pointer leads into active or history and is valid only until the next load assigns them;
// copy the entry to keep it longer.
const Json* SanctionsState::target() const {
  if (!sanctionId) return nullptr;
  for (const std::vector<Json>* list : {&active, &history})
    for (const Json& e : *list)
      if (lenient::intOnly(lenient::at(e, "id")) == sanctionId) return &e;
  return nullptr;
}

std::string reasonLine(const Json& entry) {
  return "原因:" + lenient::_str(lenient::at(entry, "reason_code")) + " " + lenient::_str(lenient::at(entry, "reason_label"));
}

std::string endLine(const Json& entry) {
  if (lenient::_bool(lenient::at(entry, "permanent"))) return "永久";
  const Json& until = lenient::at(entry, "until");
  const auto t = until.is_string() ? iso_time::parse(until.get<std::string>()) : std::nullopt;
  if (!t) return "";
  const iso_time::Local l = iso_time::local(*t);
  char out[48];
  // In local time, zero-padded: hour 9, minute 5 prints as "09:05". A four-digit year gives 20
  // bytes in UTF-8 plus the terminator, well within the buffer.
  std::snprintf(out, sizeof out, "到 %04d-%02d-%02d %02d:%02d", l.year, l.month, l.day, l.hour, l.minute);
  return out;
}

bool appealFiled(const Json& entry) {
  const Json& appeal = lenient::at(entry, "appeal");
  // An appeal object without a status counts as not filed, so the button can still be offered.
  return appeal.is_object() && !lenient::_str(lenient::at(appeal, "status")).empty();
}

bool offersAppeal(const Json& entry) { return !appealFiled(entry) && lenient::_bool(lenient::at(entry, "can_appeal")); }

}  // namespace sanctions_page
