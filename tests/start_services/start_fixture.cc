/*
 * Puts the app-wide services back to a known state around each test and gives window tests a
 * themed window with one page to call from. The same reset runs in the constructor and the
 * destructor, so a test neither inherits state nor leaves any behind. Window tests build on that:
 * the theme is set up first, then `openWindow` must run before `screen`, `layer()` or a screenshot
 * is used. The button lookup walks the widget tree from whatever root it is given.
 */
#include "start_support.h"

#include "shared/start/channel_config.h"
#include "shared/start/locate.h"
#include "apk_installer/apk_installer.h"
#include "runtime/channel.h"
#include "runtime/theme_css.h"
#include "support/url_recorder.h"
#include "shared/kit/kv_style.h"
#include "shared/start/analytics.h"
#include "shared/start/push_service.h"
#include "shared/start/remote_copy.h"
#include "shared/start/update_checker.h"

namespace {
// These are statics that outlive a test. Hooks such as `onRegister` may capture a test's locals by
// reference, so they are dropped and not just overwritten by the next test.
void freshServices() {
  RemoteCopy::resetForTests();
  Analytics::instance().resetForTests();
  ChannelConfig::resetForTests();
  PushService::useClientForTests(nullptr);
  PushService::app.reset();
  PushService::onRegister = nullptr;
  update_checker::setPlatformForTests(update_checker::Platform::desktop);
  ApkInstaller::setNativeSideForTests(false);
  locate::setGeolocationForTests(nullptr);
}
}  // namespace

StartTest::StartTest() {
  freshServices();
  channel::setMessenger(&plugins);
  url_recorder::install(plugins, opened);
}

StartTest::~StartTest() {
  // `plugins` is a member and dies right after this body, so the channel must let go of it first.
  channel::setMessenger(nullptr);
  freshServices();
}

StartWindowTest::StartWindowTest() {
  Gtk::Main::init_gtkmm_internals();
  animations_ = std::make_unique<test_window::Animations>(false);
  kv_style::installTheme();
  theme_css::force(false);
}

StartWindowTest::~StartWindowTest() {
  // The window goes first: it was built on the base fixture's overlay and navigator, and the
  // animation setting should hold until it is gone.
  win.reset();
  animations_.reset();
}

void StartWindowTest::openWindow(int width, int height) {
  win = std::make_unique<test_window::Window>(app.overlay(), app.navigator(), width, height);
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->get_style_context()->add_class("kv-root");
  page->show_all();
  screen = page;
  detach(win->nav.push(page));
  test_window::settle();
}

void StartWindowTest::screenshot(const std::string& name) {
  test_window::settle();
  test_window::screenshot(win->win, name);
}

namespace start_ui {

namespace {
void walk(Gtk::Widget& w, const std::function<bool(Gtk::Widget&)>& visit) {
  // False skips only what lies below this widget; its siblings are still visited.
  if (!visit(w)) return;
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    std::vector<Gtk::Widget*> children;
    // `forall` also reaches a container's internal children, which `foreach` leaves out. They are
    // collected before the descent, so a visit never runs inside GTK's own iteration.
    gtk_container_forall(c->gobj(), [](GtkWidget* child, gpointer data) {
      static_cast<std::vector<Gtk::Widget*>*>(data)->push_back(Glib::wrap(child));
    }, &children);
    for (auto* child : children) walk(*child, visit);
  }
}
}  // namespace

Gtk::Button* button(Gtk::Widget& root, const std::string& text) {
  Gtk::Button* found = nullptr;
  walk(root, [&](Gtk::Widget& w) {
    // The walk has no early exit, so after a match the remaining widgets are turned away here and
    // the first match in tree order stands.
    if (found != nullptr) return false;
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b != nullptr && b->get_label() == text) found = b;
    return true;
  });
  return found;
}

}  // namespace start_ui
