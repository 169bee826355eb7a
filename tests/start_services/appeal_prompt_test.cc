// The appeal-reason prompt: five characters after trimming or a 4 s snackbar, and
// backing out gives nothing without a word.
#include "shared/start/appeal_prompt.h"
#include "support/page_context.h"
#include "start_support.h"
#include "support/pointer.h"

namespace {

using namespace std::chrono_literals;

// Checks the rule for an acceptable reason on its own and then through the dialog in a window. The
// window tests start a prompt as a pending task, settle so that its widgets exist, act on them
// with the pointer and only then await the answer. The submit helper does this for one typed text.
// A refusal and a cancelled prompt both come back as nullopt, so the snackbar tells them apart.
TEST(AppealReason, FiveCharactersAfterTrimming) {
  struct Case {
    const char* typed;
    std::optional<std::string> reason;
  } cases[] = {
      {"骑手没动", std::nullopt},
      {"骑手一直没动", "骑手一直没动"},
      {"  \n 商家做错菜 \t", "商家做错菜"},
      {"\u3000四个字啊\u3000", std::nullopt},  // ideographic spaces are trimmed too
      {"abcd", std::nullopt},
      {"abcde", "abcde"},
      {"👨‍👩‍👧👍🏽ab", std::nullopt},  // four characters the reader sees
  };
  for (const auto& c : cases) EXPECT_EQ(appeal_prompt::acceptedReason(c.typed), c.reason) << c.typed;
}

class AppealPrompt : public StartWindowTest {
 protected:
  AppealPrompt() { openWindow(720, 560); }
  Task<std::optional<std::string>> ask() {
    return appeal_prompt::askAppealReason(test_pages::Context(api, *win), "例如:商家做错了菜 / 骑手一直没动",
                                          "复核会重新看这一单的判责,结果会通知你。", "申诉这一单的判责");
  }
  // Searches depth first and returns the first text view, or null when the tree has none.
  static Gtk::TextView* findView(Gtk::Widget& root) {
    if (auto* v = dynamic_cast<Gtk::TextView*>(&root)) return v;
    if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
      for (auto* child : c->get_children())
        if (auto* v = findView(*child)) return v;
    }
    return nullptr;
  }
  std::optional<std::string> submit(Task<std::optional<std::string>> t, const std::string& typed) {
    test_window::settle();
    Gtk::TextView* view = findView(layer());
    // A failed expectation does not stop the helper, so the pointer is checked again before
    // typing.
    EXPECT_TRUE(view != nullptr && pointer::press(*view));
    if (view != nullptr) pointer::type(*view, typed);
    EXPECT_TRUE(pointer::press(layer(), "提交申诉"));
    return test_loop::await(std::move(t));
  }
};

TEST_F(AppealPrompt, FourCharactersAreRefusedWithASnackbarAndFiveAccepted) {
  Task<std::optional<std::string>> first = ask();
  test_window::settle();
  ASSERT_EQ(win->host.modalCount(), 1u);
  EXPECT_TRUE(start_ui::shows(layer(), "申诉这一单的判责"));
  EXPECT_TRUE(start_ui::shows(layer(), "复核会重新看这一单的判责,结果会通知你。"));
  EXPECT_TRUE(start_ui::shows(layer(), "例如:商家做错了菜 / 骑手一直没动"));
  EXPECT_TRUE(start_ui::button(layer(), "再想想"));
  screenshot("start_appeal_prompt");

  // The spaces around it bring the input to six characters, but four remain after trimming.
  EXPECT_EQ(submit(std::move(first), " 骑手没动 "), std::nullopt);
  EXPECT_EQ(win->host.currentSnackbarText(), "理由至少写 5 个字,复核的人要有东西可看");
  // Cleared here so that the last check sees only what the second prompt shows.
  win->host.clearSnackbars();

  EXPECT_EQ(submit(ask(), "  骑手一直没动\n"), "骑手一直没动");
  EXPECT_FALSE(win->host.currentSnackbarText());
}

TEST_F(AppealPrompt, BackingOutGivesNothingWithoutASnackbar) {
  Task<std::optional<std::string>> later = ask();
  test_window::settle();
  ASSERT_TRUE(pointer::press(*findView(layer())));
  // The text is long enough to be accepted, so the nullopt comes from backing out and not from its
  // length.
  pointer::type(*findView(layer()), "这是一段足够长的理由");
  EXPECT_TRUE(pointer::press(layer(), "再想想"));
  EXPECT_EQ(test_loop::await(std::move(later)), std::nullopt);

  Task<std::optional<std::string>> outside = ask();
  test_window::settle();
  // A click near the window's corner lands outside the dialog, which counts as backing out.
  test_window::clickAt(win->win, 4, 4);
  EXPECT_EQ(test_loop::await(std::move(outside)), std::nullopt);
  EXPECT_FALSE(win->host.currentSnackbarText());

  // The field keeps at most 500 characters, and scrolls past three lines.
  Task<std::optional<std::string>> longOne = ask();
  test_window::settle();
  Gtk::TextView* view = findView(layer());
  ASSERT_TRUE(pointer::press(*view));
  pointer::type(*view, std::string(600, 'x'));
  test_window::settle();
  auto scroll = view->get_vadjustment();
  EXPECT_GT(scroll->get_upper(), scroll->get_page_size() * 2);  // three lines show; the rest scrolls
  screenshot("start_appeal_prompt_long");
  EXPECT_TRUE(pointer::press(layer(), "提交申诉"));
  // Of the 600 characters typed 500 come back, so the limit cuts the text instead of refusing it.
  EXPECT_EQ(test_loop::await(std::move(longOne)), std::string(500, 'x'));
}

}  // namespace
