// The action sheet, the retry menu, the delete dialog and the link question as drawn in
// a window, light and dark, each closed through its own buttons.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "actions_fixture.h"
#include "runtime/theme_css.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"

using actions_test::ActionsTest;

namespace {

// The shown button below `root` whose texts include `text`.
Gtk::Button* buttonWith(Gtk::Widget& root, const std::string& text) {
  // The search goes on after a hit, so with several matches the last shown button wins. Without a
  // match the result is null, which tests use to prove that an entry is absent.
  Gtk::Button* found = nullptr;
  for (Gtk::Widget* w : widget_texts::shown(root)) {
    auto* b = dynamic_cast<Gtk::Button*>(w);
    if (b == nullptr) continue;
    // One button can hold several texts, and one of them being equal is enough; a mere part of a
    // text does not match.
    const auto texts = widget_texts::texts(*b);
    if (std::find(texts.begin(), texts.end(), text) != texts.end()) found = b;
  }
  return found;
}

chat::ChatMessage ownText() {
  chat::ChatMessage m;
  // The sender id 1 is also the viewer id given to actionSheetFor below, which makes this the
  // viewer's own message. It is dated now, so it has no age when the sheet is built.
  m.seq = 9;
  m.sender = chat::Sender{1, "我", ""};
  m.text = "明天见";
  m.createdAt = kv_clock::now();
  m.reactions = {{"👍", 2, true}};
  return m;
}

}  // namespace

// Puts the real dialogs on screen in three steps: start the dialog and keep its task, let it open
// with opened(), then click a button and read the answer through finish(). The click has to come
// before finish(), because nothing else would close the dialog.
class SheetsWindowTest : public ActionsTest {
 protected:
  // The forced theme is not tied to the window, so it is set back to light for the tests that
  // follow a dark one.
  ~SheetsWindowTest() override { theme_css::force(false); }
  void show(bool dark, int width) {
    theme_css::force(dark);
    window.resize(width, 760);
    settle(40);
  }
  // Lets a sheet or dialog open fully.
  void opened() {
    settle(300);
    test_window::settle();
  }
  template <class T>
  T finish(Task<T> t) {
    // The wait is limited to five seconds, so a click that failed to close the dialog does not
    // hold up the run for ever.
    return test_loop::await(std::move(t), std::chrono::seconds(5));
  }
};

TEST_F(SheetsWindowTest, ActionSheetOfferEntriesAndTheReactionRow) {
  chat::ChatInfo group;
  group.type = "group";
  group.memberCount = 12;
  group.username = "book_club";
  group.perms = {{"pin_messages", true}};
  const auto sheet = chat::actionSheetFor(ownText(), group, 1, kv_clock::now());
  // The two passes also take two ways out: the light one picks an entry and gets its name,
  // "select", the dark one taps an emoji in the row and gets "react:" with that emoji behind it.
  for (bool dark : {false, true}) {
    show(dark, 420);
    // The task begins to run at the call, which is why the sheet can be inspected before anything
    // awaits it.
    auto choice = chat::sheetDialogs().actionSheet(pages, sheet);
    opened();
    test_window::screenshot(window.win, std::string("chat_actions-sheet-") + (dark ? "dark" : "light"));
    for (const char* label : {"回复", "复制", "转发", "存到收藏夹", "编辑", "置顶", "已读名单", "谁回应了", "复制消息链接", "多选", "删除"})
      EXPECT_NE(buttonWith(window.win, label), nullptr) << label;
    // Reporting is not offered for one's own message.
    EXPECT_EQ(buttonWith(window.win, "举报"), nullptr);
    Gtk::Button* pick = buttonWith(window.win, dark ? "🔥" : "多选");
    ASSERT_NE(pick, nullptr);
    pick->clicked();
    EXPECT_EQ(finish(std::move(choice)), dark ? "react:🔥" : "select");
  }
}

TEST_F(SheetsWindowTest, RetryMenuShowsWhyAndRetries) {
  show(false, 420);
  auto choice = chat::sheetDialogs().retrySheet(pages, "网络开小差了");
  opened();
  test_window::screenshot(window.win, "chat_actions-retry-light");
  EXPECT_TRUE(widget_texts::shows(window.win, "没发出去:网络开小差了"));
  buttonWith(window.win, "重新发送")->clicked();
  EXPECT_EQ(finish(std::move(choice)), "retry");

  show(true, 900);
  // An empty reason must still give a menu that works, here closed through its other button.
  auto dropped = chat::sheetDialogs().retrySheet(pages, "");
  opened();
  test_window::screenshot(window.win, "chat_actions-retry-dark");
  buttonWith(window.win, "删除")->clicked();
  EXPECT_EQ(finish(std::move(dropped)), "drop");
}

TEST_F(SheetsWindowTest, DeleteDialogCarriesTheBoxValue) {
  show(false, 900);
  // The last value is the initial state of the box. It starts ticked, so unticking it proves that
  // the answer carries what the user left there and not the default.
  chat::DeletePrompt prompt{"删除这条消息?", "同时为 阿青 删除", true};
  auto asked = chat::sheetDialogs().confirmDelete(pages, prompt);
  opened();
  test_window::screenshot(window.win, "chat_actions-delete-light");
  auto boxes = widget_texts::ofClass(window.win, "kv-delete-for-all");
  ASSERT_EQ(boxes.size(), 1u);
  auto* box = dynamic_cast<Gtk::CheckButton*>(boxes[0]);
  EXPECT_TRUE(box->get_active());
  box->set_active(false);
  buttonWith(window.win, "删除")->clicked();
  EXPECT_EQ(finish(std::move(asked)), std::optional<bool>(false));

  // Cancelling yields no value at all, which differs from false: false deletes without the others,
  // nullopt deletes nothing.
  auto cancelled = chat::sheetDialogs().confirmDelete(pages, {"删除 3 条消息?", std::nullopt, false});
  opened();
  buttonWith(window.win, "取消")->clicked();
  EXPECT_EQ(finish(std::move(cancelled)), std::nullopt);
}

TEST_F(SheetsWindowTest, LinkQuestionAndBotAlert) {
  show(true, 900);
  auto asked = chat::sheetDialogs().confirmBrowser(pages, "example.com");
  opened();
  test_window::screenshot(window.win, "chat_actions-open-link-dark");
  // The question names the bare host, and the text is compared whole, line breaks included.
  EXPECT_TRUE(widget_texts::shows(window.win, "将用浏览器打开:\nexample.com\n\n这个网页不归Corvane管。"));
  buttonWith(window.win, "打开")->clicked();
  EXPECT_TRUE(finish(std::move(asked)));

  show(false, 900);
  auto alert = chat::sheetDialogs().alert(pages, "今天的券已经领完了");
  opened();
  test_window::screenshot(window.win, "chat_actions-bot-alert-light");
  buttonWith(window.win, "复制")->clicked();
  // The same word "copy" is what makes the bot button code put the alert text on the clipboard.
  EXPECT_EQ(finish(std::move(alert)), std::optional<std::string>("copy"));
}
