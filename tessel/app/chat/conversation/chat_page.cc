#include "app/chat/conversation/chat_page.h"

#include "app/chat/conversation/conversation_page.h"
#include "app/chat/store.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_errors.h"

namespace chat_page {

namespace {
void snack(Gtk::Widget& context, const std::string& text) {
  overlay::Host* host = overlay::of(context);
  if (host == nullptr) host = overlay::root();
  if (host) host->showSnackbar(text);
}
}  // namespace

std::string routeName(int64_t chatId) { return "/chat/" + std::to_string(chatId); }

Task<void> openChat(Gtk::Widget& context, int64_t chatId, std::optional<int64_t> jumpTo) {
  auto watch = std::make_shared<WidgetWatch>(context);
  auto& store = chat::ChatStore::instance();
  chat::ChatPtr found = co_await store.ensureChat(chatId);
  Gtk::Widget* caller = watch->shown();
  if (caller == nullptr) co_return;
  if (!found) {
    snack(*caller, "这个会话打不开了");
    co_return;
  }
  navigator::Navigator* nav = navigator::of(*caller);
  if (nav == nullptr) nav = navigator::root();
  if (nav == nullptr) co_return;
  auto* page = Gtk::make_managed<chat::ChatPage>(chatId, jumpTo);
  const navigator::RouteOptions route = navigator::RouteOptions::named(routeName(chatId));
  co_await nav->push(page, route);
}

Task<void> openPrivateWith(Gtk::Widget& context, int64_t userId) {
  auto watch = std::make_shared<WidgetWatch>(context);
  chat::ChatPtr opened;
  try {
    opened = co_await chat::ChatStore::instance().openPrivate(userId);
  } catch (const ApiException& e) {
    if (Gtk::Widget* caller = watch->shown()) snack(*caller, e.message);
    co_return;
  }
  Gtk::Widget* caller = watch->shown();
  if (caller == nullptr || !opened) co_return;
  co_await openChat(*caller, opened->id);
}

}  // namespace chat_page
