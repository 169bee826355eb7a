/*
 * Gives startup tests a clean process, a window to open and helpers that find widgets by the text
 * they show. The constructor resets the global state and then points the session, the quit hook
 * and the plugin channel at the fixture's own members. The destructor takes the messenger and the
 * root api away and resets again. The window fixture adds GTK and the theme on top, and press()
 * settles the window before it returns.
 */
#include "startup_support.h"

#include "app/app_main.h"
#include "app/chat/chat_tab_badges.h"
#include "app/qr_login/qr_login_memory.h"
#include "app/root_app.h"
#include "app/session.h"
#include "app/video/video_tab_flags.h"
#include "runtime/channel.h"
#include "runtime/text_scale.h"
#include "runtime/theme_css.h"
#include "support/url_recorder.h"
#include "shared/kit/app_slots.h"
#include "shared/kit/kv_style.h"
#include "shared/start/analytics.h"
#include "shared/start/push_service.h"
#include "shared/start/remote_copy.h"
#include "support/pointer.h"

namespace {
// What a fresh process starts with.
void freshProcess() {
  RemoteCopy::resetForTests();
  Analytics::instance().resetForTests();
  PushService::useClientForTests(nullptr);
  PushService::app.reset();
  PushService::onRegister = nullptr;
  session::authTick().set(0);
  app_main::elderMode().set(false);
  text_scale::apply(false);
  video_tab::videoImmersive().set(false);
  chat_tab::chatUnreadBadge().set(0);
  chat_tab::chatExtraBadge().set(0);
  app_slots::kvAboveNavSlot().set(nullptr);
  ApiClient::onSessionCleared = nullptr;
  ApiClient::onUnauthorized = nullptr;
}
}  // namespace

StartupTest::StartupTest() {
  freshProcess();
  // The home alone: its calls into the areas do nothing unless a test fills them.
  app.dest().home = destinations::defaults().home;
  session::setRootApi(&api);
  root_app::quit() = [this] { ++quits; };
  channel::setMessenger(&plugins);
  url_recorder::install(plugins, opened);
}

StartupTest::~StartupTest() {
  // plugins and api are members that die after this body, so the globals must let go of them here.
  channel::setMessenger(nullptr);
  session::setRootApi(nullptr);
  freshProcess();
}

int64_t StartupTest::ticks() const { return session::authTick().value(); }

StartupWindowTest::StartupWindowTest() {
  Gtk::Main::init_gtkmm_internals();
  animations_ = std::make_unique<test_window::Animations>(false);
  kv_style::installTheme();
  theme_css::force(false);
}

StartupWindowTest::~StartupWindowTest() {
  // The window is torn down while animations are still off.
  win.reset();
  animations_.reset();
}

// Without a context the window shows the fixture's own app.
void StartupWindowTest::openWindow(int width, int height, AppContext* context) {
  AppContext& a = context != nullptr ? *context : app;
  win = std::make_unique<test_window::Window>(a.overlay(), a.navigator(), width, height);
  test_window::settle();
}

void StartupWindowTest::shot(const std::string& name) {
  test_window::settle();
  test_window::screenshot(win->win, name);
}

namespace startup_ui {

void walk(Gtk::Widget& w, const std::function<void(Gtk::Widget&)>& visit) {
  // An unmapped widget hides its whole subtree from the walk.
  if (!w.get_mapped()) return;
  visit(w);
  auto* c = dynamic_cast<Gtk::Container*>(&w);
  if (c == nullptr) return;
  std::vector<Gtk::Widget*> kids;
  // forall also reaches internal children, which foreach leaves out. They are collected first, so
  // a visit does not run inside GTK's iteration.
  gtk_container_forall(
      c->gobj(), [](GtkWidget* k, gpointer out) { static_cast<std::vector<Gtk::Widget*>*>(out)->push_back(Glib::wrap(k)); },
      &kids);
  for (Gtk::Widget* k : kids) walk(*k, visit);
}

std::vector<std::string> texts(Gtk::Widget& root) {
  std::vector<std::string> out;
  for (Gtk::Label* l : onScreen<Gtk::Label>(root)) out.push_back(l->get_text());
  return out;
}

bool shows(Gtk::Widget& root, const std::string& text) {
  const auto all = texts(root);
  return std::find(all.begin(), all.end(), text) != all.end();
}

Gtk::Button* tap(Gtk::Widget& root, const std::string& text) {
  for (Gtk::Button* b : onScreen<Gtk::Button>(root)) {
    // A button matches by its own label or by a label inside it; the first match wins.
    if (b->get_label() == text || shows(*b, text)) return b;
  }
  ADD_FAILURE() << "nothing to tap reads " << text;
  return nullptr;
}

void press(Gtk::Widget& root, const std::string& text) {
  // On null, tap() has already recorded the failure.
  if (Gtk::Button* b = tap(root, text)) {
    pointer::reveal(*b);
    pointer::press(*b);
  }
  test_window::settle();
}

}  // namespace startup_ui
