// Puts calls into the app: the controller follows the chat store's runs, the home's
// call hooks (presenter, pill, page) and the history page of the chat tab's menu.
#include "app/chat/calls/call_controller.h"
#include "app/chat/calls/call_page.h"
#include "app/chat/calls/calls_page.h"
#include "app/chat/store.h"
#include "app/destinations.h"
#include "app/home_args.h"

namespace calls_install {

namespace {

// The flag limits this to one connection per signal, so a repeated install() can't attach or
// detach the controller twice for one event. Both handlers look the controller up when they fire.
void followChat() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& store = chat::ChatStore::instance();
  store.started.connect([] { chat::CallController::instance().attach(); });
  store.stopping.connect([] { chat::CallController::instance().detach(); });
}

void install(Destinations& d) {
  followChat();
  // The returned connection is the home's to disconnect; callDetach clears only the presenter, and
  // only if it was set by the same owner.
  d.home.callAttach = [](Destinations::Home::Owner owner, std::function<void()> present, std::function<void()> changed) {
    auto& calls = chat::CallController::instance();
    calls.setPresenter(owner, std::move(present));
    return calls.listen(std::move(changed));
  };
  d.home.callDetach = [](Destinations::Home::Owner owner) { chat::CallController::instance().clearPresenter(owner); };
  // An ended call is no longer in progress, so it gets no pill even when its page is closed.
  d.home.callPillWanted = [] {
    auto& calls = chat::CallController::instance();
    return calls.inProgress() && !calls.pageVisible();
  };
  d.home.callPageVisible = [] { return chat::CallController::instance().pageVisible(); };
  d.home.callPage = []() -> Gtk::Widget* { return Gtk::make_managed<chat::CallPage>(chat::CallController::instance()); };
  d.home.callPill = [](std::function<void()> onTap) -> Gtk::Widget* {
    return Gtk::make_managed<chat::CallPill>(chat::CallController::instance(), std::move(onTap));
  };
  d.chatAdmin.calls = [](const PageContext& ctx) {
    ::detach(ctx.push(Gtk::make_managed<chat::CallsPage>(ctx, chat::CallController::instance())));
  };
}

}  // namespace

// No code here calls install() by name: this object receives it during static initialisation, so
// the object file must be linked in for the hooks to be set.
static destinations::Installer installer{&install};

}  // namespace calls_install
