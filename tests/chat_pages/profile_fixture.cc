#include "profile_fixture.h"

#include "app/session.h"
#include "runtime/channel.h"
#include "shared/kit/kv_style.h"
#include "support/url_recorder.h"
#include "support/widget_texts.h"

namespace chat_test {

UserPagesTest::UserPagesTest() {
  kv_style::installTheme();
  url_recorder::install(plugins, opened);
  channel::setMessenger(&plugins);
  session::setRootApi(&api);
  detach(window.nav.push(test_window::page("会话")));
  window.nav.finishTransition();
  test_window::settle();
}

UserPagesTest::~UserPagesTest() {
  while (window.host.closeTop()) test_window::settle();
  while (window.nav.canPop()) window.nav.pop();
  window.host.clearSnackbars();
  test_window::settle();
  channel::setMessenger(nullptr);
  session::setRootApi(nullptr);
}

bool UserPagesTest::press(const std::string& cls) {
  settle();
  test_window::settle();
  for (Gtk::Widget* w : widget_texts::ofClass(window.win, cls)) {
    if (!w->is_visible() || !w->get_mapped()) continue;
    if (auto* b = dynamic_cast<Gtk::Button*>(w)) {
      b->clicked();
      test_window::settle();
      return true;
    }
  }
  return false;
}

bool UserPagesTest::pressText(const std::string& text) {
  settle();
  test_window::settle();
  for (Gtk::Widget* w : widget_texts::shown(window.win)) {
    auto* l = dynamic_cast<Gtk::Label*>(w);
    if (!l || l->get_text() != text) continue;
    for (Gtk::Widget* p = l; p; p = p->get_parent())
      if (auto* b = dynamic_cast<Gtk::Button*>(p)) {
        if (!b->is_sensitive()) return false;
        b->clicked();
        test_window::settle();
        return true;
      }
  }
  return false;
}

bool UserPagesTest::shows(const std::string& text) {
  test_window::settle();
  return widget_texts::shows(window.win, text);
}

std::string UserPagesTest::screenshot(const std::string& name) {
  test_window::settle();
  return test_window::screenshot(window.win, name);
}

}  // namespace chat_test
