// The poll composer: the first problem of a draft, the body it sends (blank options left
// out, the mark pointing into the sent options, channel polls anonymous), the quiz and
// multiple switches, option limits and the mark following removals, and the page itself.
#include <gtkmm.h>

#include "app/chat/pages/pickers/pickers.h"
#include "app/chat/pages/pickers/poll_page.h"
#include "profile_fixture.h"
#include "shared/kit/kv_parts.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using pickers::PollDraft;

// Builds a draft in one expression. The mark is set after setQuiz, so the value a case asks for is
// the one that stands. The options are assigned directly, past the limits that addOption and
// removeOption keep, which lets a case hold blank or repeated ones.
PollDraft draft(std::string question, std::vector<std::string> options, bool quiz = false,
                std::optional<size_t> correct = std::nullopt, bool allowPublic = true) {
  PollDraft d(allowPublic);
  d.question = std::move(question);
  d.options = std::move(options);
  d.setQuiz(quiz);
  d.correct = correct;
  return d;
}

TEST(PollDraft, TheFirstProblem) {
  struct Case {
    const char* name;
    PollDraft d;
    // Empty means that the draft can be sent.
    std::optional<std::string> problem;
  };
  // Problems are reported one at a time in a fixed order: question, number of options, duplicates,
  // then the quiz mark. Text is trimmed first, so {"A", "  "} counts as one option and "A" equals
  // " A ", while case still matters. A mark on a blank option counts as none, because that option
  // is not sent.
  const std::vector<Case> cases{
      {"fresh", PollDraft(true), "写一个问题"},
      {"blank question", draft("  ", {"A", "B"}), "写一个问题"},
      {"one option", draft("Q", {"A", "  "}), "至少两个选项"},
      {"duplicate after trimming", draft("Q", {"A", " A "}), "选项不能重复"},
      {"case differs", draft("Q", {"a", "A"}), std::nullopt},
      {"quiz unmarked", draft("Q", {"A", "B"}, true), "测验要选出正确答案"},
      {"quiz marked on a blank option", draft("Q", {"A", "", "B"}, true, 1), "测验要选出正确答案"},
      {"quiz marked", draft("Q", {"A", "B"}, true, 0), std::nullopt},
      {"duplicate before quiz", draft("Q", {"A", "A"}, true), "选项不能重复"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.d.problem(), c.problem) << c.name;
}

TEST(PollDraft, BodiesInKeyOrder) {
  // The mark is an index into the draft and is moved for sending: the blank at 1 is left out, so
  // "B" goes from 2 to 1.
  PollDraft quiz = draft(" 哪个? ", {"A", "", "B"}, true, 2);
  quiz.explanation = "   ";
  // Comparing the dumped text also fixes the order of the keys, which comparing objects might not.
  EXPECT_EQ(quiz.body().dump(),
            R"({"question":"哪个?","options":["A","B"],"anonymous":true,"multiple":false,"quiz":true,"correct":1})")
      << "no explanation key for a blank one";
  quiz.explanation = " 因为 ";
  EXPECT_EQ(quiz.body()["explanation"], "因为");

  PollDraft open = draft("Q", {"A", "B"});
  open.anonymous = false;
  open.multiple = true;
  EXPECT_EQ(open.body().dump(), R"({"question":"Q","options":["A","B"],"anonymous":false,"multiple":true,"quiz":false})");
  PollDraft channel = draft("Q", {"A", "B"}, false, std::nullopt, false);
  // Sets the field directly, as no switch would for a channel; the body must still say true.
  channel.anonymous = false;
  EXPECT_EQ(channel.body()["anonymous"], true) << "a channel's poll is always anonymous";

  // Quiz on clears multiple; off again it stays off, the mark kept but not sent.
  open.setQuiz(true);
  EXPECT_FALSE(open.multiple);
  // Marked while the quiz is on, so that the last check has a mark to leave out.
  open.correct = 1;
  open.setQuiz(false);
  EXPECT_FALSE(open.multiple);
  EXPECT_FALSE(open.body().contains("correct"));
}

TEST(PollDraft, OptionLimitsAndTheMarkFollowsItsOption) {
  PollDraft d = draft("Q", {"A", "B"}, true);
  EXPECT_FALSE(d.canRemove());
  d.removeOption(0);
  EXPECT_EQ(d.options.size(), 2u) << "never fewer than two";
  // Nine calls on two options would make eleven; the tenth option is the last one accepted.
  for (int i = 0; i < 9; ++i) d.addOption();
  EXPECT_EQ(d.options.size(), 10u);
  EXPECT_FALSE(d.canAdd());
  d.options = {"A", "B", "C", "D"};
  d.correct = 2;
  // "A" stood before the mark, so the index drops from 2 to 1 and still means "C".
  d.removeOption(0);
  EXPECT_EQ(d.correct, std::optional<size_t>(1));
  EXPECT_EQ(d.options[*d.correct], "C");
  d.removeOption(2);
  EXPECT_EQ(d.correct, std::optional<size_t>(1)) << "a later option goes: the mark stays";
  // The draft is down to "B" and "C", where removing is refused. A third option is needed before
  // the marked one can go.
  d.addOption();
  d.removeOption(1);
  EXPECT_FALSE(d.correct.has_value()) << "the marked option went";
}

class PollPageTest : public UserPagesTest {};

TEST_F(PollPageTest, ThePageFollowsTheDraftAndSendsTheBody) {
  // The false says that public voting is not allowed, as in a channel. The page's answer is the
  // body to send, kept in body until the flow ends.
  auto body = start(pickers::createPoll(page.ctx, false));
  ASSERT_TRUE(until([&] { return shows("新建投票"); }));
  auto* composer = dynamic_cast<pickers::PollComposerPage*>(window.nav.currentPage());
  ASSERT_NE(composer, nullptr);
  EXPECT_TRUE(shows("写一个问题"));
  EXPECT_FALSE(shows("匿名投票")) << "a channel offers no public voting";
  EXPECT_TRUE(widget_texts::ofClass(window.win, "kv-poll-remove").empty()) << "two options: no remove buttons";
  auto fields = [&](const std::string& cls) { return widget_texts::ofClass(window.win, cls); };
  // The send button stays insensitive while the draft has a problem, here the missing question.
  EXPECT_FALSE(static_cast<Gtk::Widget*>(widget_texts::ofClass(window.win, "kv-poll-send").at(0))->is_sensitive());
  ASSERT_TRUE(retype(fields("kv-poll-question")[0], "周末做什么"));
  ASSERT_TRUE(retype(fields("kv-poll-option-field")[0], "爬山"));
  ASSERT_TRUE(retype(fields("kv-poll-option-field")[1], "桌游"));
  EXPECT_FALSE(shows("至少两个选项"));
  screenshot("chat_poll_composer");
  // Ten options hide the add button.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(press("kv-poll-add"));
  // The two options at the start and eight more make ten, the limit.
  EXPECT_TRUE(widget_texts::ofClass(window.win, "kv-poll-add").empty());
  EXPECT_EQ(widget_texts::ofClass(window.win, "kv-poll-remove").size(), 10u);
  // Back to three: the third goes; quiz mode through its switch, the second option marked.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(tap(widget_texts::ofClass(window.win, "kv-poll-remove").back()));
  // Each tap took the last row, so the two filled options are still first and a blank third one
  // follows.
  ASSERT_EQ(composer->draft().options.size(), 3u);
  // Switched on first, so that quiz mode has something to clear.
  ASSERT_TRUE(press("kv-poll-multiple-switch"));
  EXPECT_TRUE(composer->draft().multiple);
  ASSERT_TRUE(press("kv-poll-quiz-switch"));
  EXPECT_FALSE(composer->draft().multiple) << "quiz mode clears 可以多选";
  ASSERT_TRUE(until([&] { return shows("新建测验") && shows("测验要选出正确答案"); }));
  EXPECT_TRUE(shows("解析(可选)"));
  // Every option has its mark, the blank third included.
  const auto marks = widget_texts::ofClass(window.win, "kv-poll-mark");
  ASSERT_EQ(marks.size(), 3u);
  ASSERT_TRUE(tap(marks[1]));
  ASSERT_TRUE(until([&] { return !shows("测验要选出正确答案"); }));
  screenshot("chat_poll_quiz");
  ASSERT_TRUE(press("发送"));
  ASSERT_TRUE(ended(body));
  ASSERT_TRUE(body->value().has_value());
  // The second option keeps index 1 in the body, since the blank one left out comes after it.
  EXPECT_EQ((*body->value())["correct"], 1);
  EXPECT_EQ((*body->value())["anonymous"], true);
}

TEST_F(PollPageTest, TheSwitchesShowEachTapAndTheBodySaysWhatTheyShow) {
  auto body = start(pickers::createPoll(page.ctx, true));
  ASSERT_TRUE(until([&] { return shows("匿名投票"); }));
  auto* composer = dynamic_cast<pickers::PollComposerPage*>(window.nav.currentPage());
  ASSERT_NE(composer, nullptr);
  // Looked up again at each use and null when absent, so a test does not hold on to a switch that
  // the page may have replaced.
  auto sw = [&](const std::string& cls) { return dynamic_cast<KvSwitch*>(one(cls + "-switch")); };
  ASSERT_TRUE(retype(one("kv-poll-question"), "吃什么"));
  ASSERT_TRUE(retype(widget_texts::ofClass(window.win, "kv-poll-option-field")[0], "火锅"));
  ASSERT_TRUE(retype(widget_texts::ofClass(window.win, "kv-poll-option-field")[1], "烧烤"));
  // Each switch at its row's end shows the tap at once, and a second tap the other value.
  for (bool want : {false, true, false}) {
    ASSERT_TRUE(tap(sw("kv-poll-anonymous")));
    // The switch and the draft are compared separately: one is what the user sees, the other what
    // gets sent. Three taps from true end on false, the value the body is checked for below.
    EXPECT_EQ(sw("kv-poll-anonymous")->value(), want);
    EXPECT_EQ(composer->draft().anonymous, want);
  }
  ASSERT_TRUE(tap(sw("kv-poll-multiple")));
  ASSERT_TRUE(until([&] { return sw("kv-poll-multiple") && sw("kv-poll-multiple")->value(); }));
  // Quiz mode turns 可以多选 off and makes it unpressable; turning quiz off leaves it off.
  ASSERT_TRUE(tap(sw("kv-poll-quiz")));
  ASSERT_TRUE(until([&] { return shows("新建测验") && sw("kv-poll-quiz") && sw("kv-poll-quiz")->value(); }));
  EXPECT_FALSE(sw("kv-poll-multiple")->value());
  // The switch must both look disabled and refuse the pointer; whyNot gives a reason when a press
  // would not get through.
  EXPECT_TRUE(pointer::looksInsensitive(*sw("kv-poll-multiple")));
  EXPECT_FALSE(pointer::whyNot(*sw("kv-poll-multiple")).empty());
  ASSERT_TRUE(tap(sw("kv-poll-quiz")));
  ASSERT_TRUE(until([&] { return shows("新建投票") && !sw("kv-poll-quiz")->value(); }));
  EXPECT_FALSE(sw("kv-poll-multiple")->value());
  screenshot("chat_poll_switches");
  // With the quiz off no mark is needed, so the draft can be sent as it is.
  ASSERT_TRUE(press("发送"));
  ASSERT_TRUE(ended(body));
  ASSERT_TRUE(body->value().has_value());
  EXPECT_EQ((*body->value())["anonymous"], false);
  EXPECT_EQ((*body->value())["multiple"], false);
  EXPECT_EQ((*body->value())["quiz"], false);
}

}  // namespace
}  // namespace chat_test
