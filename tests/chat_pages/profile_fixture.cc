/*
 * Routes the app's platform channel to a recorder of opened links for each test, and at the end
 * empties the overlays, pages and snackbars before the channel and root API are unhooked.
 */
#include "profile_fixture.h"

#include "app/session.h"
#include "runtime/channel.h"
#include "shared/kit/kv_style.h"
#include "support/url_recorder.h"
#include "support/widget_texts.h"

namespace chat_test {

UserPagesTest::UserPagesTest() : WindowTestOf(720, 900, "会话") {
  url_recorder::install(plugins, opened);
  channel::setMessenger(&plugins);
}

UserPagesTest::~UserPagesTest() {
  while (window.host.closeTop()) test_window::settle();
  while (window.nav.canPop()) window.nav.pop();
  window.host.clearSnackbars();
  test_window::settle();
  // plugins is a member and dies right after this body, so the pointer to it is withdrawn first.
  channel::setMessenger(nullptr);
  session::setRootApi(nullptr);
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
