// The shared dialogs and views in a window: a dismissed confirmation is a no, a prompt
// whose validator refuses stays open with the message, the new-folder dialog checks its
// title, a 503 has no retry, and the signed-out pages show their sign-in prompt.
#include <gtest/gtest.h>

#include "app/video/me/me_pages.h"
#include "shared/common/common.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "support/page_test.h"
#include "support/pointer.h"

namespace {

using namespace std::chrono_literals;

// Opens the shared dialogs over the current page of a test window and answers them with real
// clicks and keys. start() runs a dialog's task in the background and hands back a slot that stays
// empty while the dialog is open; a test acts on the window, then pumps the loop until the slot is
// filled. Two tests open no dialog: one inspects error views directly, the other pushes pages
// while signed out.
class DialogsTest : public PageWindowTest {
 protected:
  Gtk::Widget& here() { return *win.nav.currentPage(); }
  // Starts `t` and records its value.
  template <class T>
  std::shared_ptr<std::optional<T>> start(Task<T> t) {
    // Shared with the coroutine, so the slot outlives whichever side finishes first. When T is
    // itself optional, the outer level says that the dialog closed and the inner one whether it
    // gave a value.
    auto out = std::make_shared<std::optional<T>>();
    // The task and slot are passed as parameters because a coroutine keeps those in its frame.
    // Captures would be gone with this temporary lambda at the first suspension.
    detach([](Task<T> inner, std::shared_ptr<std::optional<T>> o) -> Task<void> { o->emplace(co_await std::move(inner)); }(
        std::move(t), out));
    test_window::settle();
    return out;
  }
  // Empties the focus field as a keyboard does.
  void clearField() {
    // Both keys go to whatever has the focus, so the field must be focused before this is called.
    key(GDK_KEY_a, GDK_CONTROL_MASK);
    key(GDK_KEY_Delete);
  }
};

TEST_F(DialogsTest, AConfirmationIsYesOnlyByItsButton) {
  common::ConfirmOpts o;
  o.body = "续播进度也一起清掉,不能恢复。";
  o.ok = "清空";
  o.danger = true;
  auto dismissed = start(common::vConfirm(here(), "清空全部观看历史?", o));
  ASSERT_TRUE(shows("清空全部观看历史?"));
  test_window::screenshot(win.win, "video_me_confirm");
  test_window::clickAt(win.win, 4, 4);  // a click beside it dismisses it
  ASSERT_TRUE(test_loop::runUntil([&] { return dismissed->has_value(); }));
  // The first star reaches the slot and the second its value; testing `*dismissed` alone would
  // only say that the dialog had closed.
  EXPECT_FALSE(**dismissed);
  auto yes = start(common::vConfirm(here(), "确认?", {}));
  ASSERT_TRUE(press("v-confirm-ok"));
  ASSERT_TRUE(test_loop::runUntil([&] { return yes->has_value(); }));
  EXPECT_TRUE(**yes);
}

TEST_F(DialogsTest, APromptKeepsItsTextAsTypedAndStaysOpenOnARefusal) {
  common::PromptOpts o;
  o.initial = "  家常  ";
  // A returned text refuses the input and is shown as the message; nullopt accepts it.
  o.validate = [](const std::string& t) -> std::optional<std::string> {
    if (t.find("坏") != std::string::npos) return std::string("不能用这个字");
    return std::nullopt;
  };
  auto typed = start(common::vPrompt(here(), 5, "改名", o));
  auto* field = dynamic_cast<KvLimitedField*>(one("kv-limited-field"));
  ASSERT_NE(field, nullptr);
  auto* entry = dynamic_cast<Gtk::Entry*>(&field->input());
  ASSERT_EQ(pointer::focus(win.win), entry);  // focused at once
  clearField();
  type("坏\U0001F1E8\U0001F1F3abcdef");  // over five characters: cut at five, the flag is one
  // The flag is two code points but one character to the user, so 坏, the flag, a, b and c make
  // five and "def" is dropped.
  EXPECT_EQ(field->text(), "坏\U0001F1E8\U0001F1F3abc");
  EXPECT_EQ(field->counterText(), "5/5");
  ASSERT_TRUE(press("v-prompt-ok"));
  EXPECT_TRUE(shows("不能用这个字"));
  EXPECT_FALSE(typed->has_value());
  test_window::screenshot(win.win, "video_me_prompt");
  ASSERT_TRUE(tap(entry));
  clearField();
  type(" 好 ");
  ASSERT_TRUE(press("v-prompt-ok"));
  ASSERT_TRUE(test_loop::runUntil([&] { return typed->has_value(); }));
  // Unlike the new-folder dialog, the prompt does not trim, so a caller gets the outer spaces too.
  EXPECT_EQ(**typed, " 好 ");
  auto dismissed = start(common::vPrompt(here(), 20, "改名", {}));
  test_window::clickAt(win.win, 4, 4);  // a click beside it dismisses it
  ASSERT_TRUE(test_loop::runUntil([&] { return dismissed->has_value(); }));
  // The task finished, but with an empty inner value: that is how a caller tells a dismissal from
  // an entered text.
  EXPECT_FALSE(dismissed->value().has_value());
}

TEST_F(DialogsTest, TheNewFolderDialogChecksAndTrimsItsTitle) {
  auto made = start(favorites_page::askNewFolder(here()));
  ASSERT_TRUE(shows("新建收藏夹"));
  auto* entry = dynamic_cast<Gtk::Entry*>(&dynamic_cast<KvLimitedField*>(one("kv-limited-field"))->input());
  ASSERT_TRUE(until([&] { return pointer::focus(win.win) == entry; }));  // focused at once
  // U+3000 is the ideographic space. It has to count as blank along with the ASCII ones, or this
  // title would be accepted.
  type(" \u3000 ");
  ASSERT_TRUE(press("new-folder-ok"));
  EXPECT_TRUE(shows("起个名字"));
  test_window::screenshot(win.win, "video_me_new_folder");
  ASSERT_TRUE(tap(entry));
  clearField();
  type("  学做菜  家常 ");
  ASSERT_TRUE(press("new-folder-public"));
  ASSERT_TRUE(press("new-folder-ok"));
  ASSERT_TRUE(test_loop::runUntil([&] { return made->has_value(); }));
  ASSERT_TRUE(made->value().has_value());
  EXPECT_TRUE(made->value()->first);
  // Only the outer spaces go; the two between the words stay. `first` is the public flag, turned
  // on by the single press above.
  EXPECT_EQ(made->value()->second, "学做菜  家常");
}

TEST_F(DialogsTest, A503HasNoRetryAndOtherFailuresHaveOne) {
  int retried = 0;
  // The view is chosen by the exception's status: 503 gives a KvEmpty that leaves the retry
  // callback without a button, 500 a KvError that offers it.
  auto* down = common::videoErrorView(std::make_exception_ptr(ApiException(503, "视频服务维护中")), [&] { ++retried; });
  auto* other = common::videoErrorView(std::make_exception_ptr(ApiException(500, "服务器开小差了")), [&] { ++retried; });
  down->show_all();
  other->show_all();
  EXPECT_NE(dynamic_cast<KvEmpty*>(down), nullptr);
  EXPECT_TRUE(widget_texts::shows(*down, "视频服务维护中"));
  EXPECT_FALSE(widget_texts::shows(*down, "重试"));
  EXPECT_NE(dynamic_cast<KvError*>(other), nullptr);
  EXPECT_TRUE(widget_texts::shows(*other, "服务器开小差了"));
  EXPECT_TRUE(widget_texts::shows(*other, "重试"));
  // Neither view was put into a container that would free it, so the test deletes both.
  delete down;
  delete other;
}

TEST_F(DialogsTest, SignedOutPagesShowTheirGate) {
  api.testSession({});
  // Drops the requests made during setup, so that the check at the end counts only what the pages
  // send.
  fp.clearRequests();
  // Holds factories instead of finished pages, so each page is built when its turn comes, already
  // signed out.
  const std::pair<std::function<Gtk::Widget*()>, std::string> cases[] = {
      {[&] { return page_kit::make<video_me::CoinsPage>(pages.ctx); }, "登录后领硬币、给喜欢的视频投币"},
      {[&] { return page_kit::make<video_me::VideoHistoryPage>(pages.ctx); }, "登录后能看到自己的观看历史"},
      {[&] { return page_kit::make<video_me::WatchLaterPage>(pages.ctx); }, "登录后把想看的视频先存在这里"},
      {[&] { return page_kit::make<video_me::VideoSettingsPage>(pages.ctx); }, "登录后可以关掉个性化推荐、暂停观看历史"},
      {[&] { return page_kit::make<video_me::FavoritesPage>(pages.ctx); }, "登录后收藏喜欢的视频"},
  };
  int i = 0;
  for (const auto& [make, message] : cases) {
    detach(pages.ctx.push(make()));
    test_window::settle();
    EXPECT_TRUE(shows(message)) << message;
    EXPECT_TRUE(shows("登录 / 注册"));
    test_window::screenshot(win.win, "video_me_signed_out_" + std::to_string(i++));
    win.nav.pop();
    test_window::settle();
  }
  // The gate has to come before any loading: a signed-out page must not ask the server at all.
  EXPECT_TRUE(fp.requests().empty());
}

}  // namespace
