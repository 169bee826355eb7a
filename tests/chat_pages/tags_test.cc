// Tags and badges: the checks a new tag passes, the footers, the page against the fake's
// tags-badges endpoint (limits, removal, switches, a double submit), and the display on
// profiles with its badge sheet.
#include <gtkmm.h>

#include "app/chat/pages/settings/tags_badges_page.h"
#include "app/chat/ui/tags_badges.h"
#include "area_chat_extras.h"
#include "profile_fixture.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using tags_badges_page::TagsBadgesPage;
using tags_badges_page::TagsBadgesState;

// Covers the rules for a user's own tags and for badges at three levels: the normalising function,
// the page's state, and the widgets. The fixture starts chat and exposes the fake server's profile
// card, which a test fills before open() so that the page loads it. Adding a tag runs the local
// checks first, and only a tag that passes them is sent. Each reply updates the state's map, from
// which the lists, switches and footers are read.
TEST(TagNormalise, TrimsAndJoinsWithOneSpace) {
  EXPECT_EQ(tags_badges_page::normaliseTag("  川菜 \t\t 夜猫子  "), "川菜 夜猫子");
  EXPECT_EQ(tags_badges_page::normaliseTag("a\u3000 b"), "a b");
  EXPECT_EQ(tags_badges_page::normaliseTag(" \t "), "");
}

class TagsTest : public UserPagesTest {
 protected:
  TagsTest() { startChat(); }
  // A reference into the fake's own data: edits made before open() are what the page loads.
  json& card() { return area_chat::profileCard(fp, me.id); }
  TagsBadgesPage* open() {
    auto* p = Gtk::make_managed<TagsBadgesPage>(page.ctx);
    detach(window.nav.push(p));
    window.nav.finishTransition();
    // Waits for idle as well as for the map, since a submit made while the page is busy is
    // ignored.
    EXPECT_TRUE(until([&] { return p->state().map.has_value() && !p->state().busy; }));
    test_window::settle();
    return p;
  }
  // Finds the field anew on each call. At the tag limit the page has no field, and at(0) then
  // throws.
  KvField& input() { return *dynamic_cast<KvField*>(widget_texts::ofClass(window.win, "kv-tag-input").at(0)); }
  // Types into the field and adds; waits for the reply.
  void add(TagsBadgesPage& p, const std::string& text) {
    EXPECT_TRUE(retype(&input(), text));
    ASSERT_TRUE(press("kv-tag-add"));
    // A tag refused by the local checks never makes the page busy, so this returns at once for
    // those and waits only for real sends.
    until([&] { return !p.state().busy; });
    test_window::settle();
  }
  std::string snack() { return window.host.currentSnackbarText().value_or(""); }
};

// The checks run in the order of the table: empty, too long, already there. Length counts UTF-16
// units, so an emoji outside the basic plane costs two, and duplicates are found without regard to
// case.
TEST_F(TagsTest, AddingChecksInOrderAndSendsTheWholeList) {
  card()["tags"] = {"Spicy"};
  TagsBadgesPage* p = open();
  EXPECT_EQ(p->state().tagsMax(), 5);
  EXPECT_EQ(p->state().tagMaxLen(), 8);
  EXPECT_TRUE(shows("自己写,最多 5 个、每个 1–8 个字。和昵称、签名一样,别人在你的资料页和 UP 主空间里都看得到。"));
  struct Case {
    std::string typed, message;
  } refused[] = {
      {"   ", "先写一个标签"},
      {"一二三四五六七😀", "每个标签最多 8 个字"},  // 7 + one astral emoji: 9 units
      {"spicy", "已经有「spicy」了"},
  };
  for (const Case& c : refused) {
    add(*p, c.typed);
    EXPECT_EQ(snack(), c.message) << c.typed;
  }
  EXPECT_EQ(count("PATCH", "/social/v1/me/tags-badges"), 0u);
  add(*p, " 一二\t 三 ");  // the field holds 8 characters, spaces included
  ASSERT_EQ(count("PATCH", "/social/v1/me/tags-badges"), 1u);
  // The whole list is sent, not just the new tag, with the inner tab and space already joined into
  // one space. The stored "Spicy" keeps its capital.
  EXPECT_EQ(fp.requestsTo("PATCH", "/social/v1/me/tags-badges")[0].jsonBody(), (json{{"tags", {"Spicy", "一二 三"}}}));
  EXPECT_EQ(p->state().tags(), (std::vector<std::string>{"Spicy", "一二 三"}));
  EXPECT_EQ(std::string(input().get_text()), "");
  add(*p, "一二三四五六七八");  // 8 CJK characters fit
  EXPECT_EQ(p->state().tags().size(), 3u);
  add(*p, "夜猫子");
  add(*p, "川菜");
  // At the limit the input gives way to the note.
  EXPECT_TRUE(shows("已经 5 个了,删掉一个才能再加"));
  EXPECT_TRUE(widget_texts::ofClass(window.win, "kv-tag-add").empty());
  // The state refuses too, so the limit does not depend on the input being hidden.
  EXPECT_EQ(*p->state().refusal("湘菜"), "标签最多 5 个");
  screenshot("chat_pages_tags_page");
}

// Works on a state without a page, setting its map by hand. Limits missing from the map become 5
// and 8.
TEST_F(TagsTest, LimitsFollowTheServerAndDefaultToFiveAndEight) {
  auto s = std::make_shared<TagsBadgesState>(api);
  s->map = json{{"tags", json::array()}};
  EXPECT_EQ(s->tagsMax(), 5);
  EXPECT_EQ(s->tagMaxLen(), 8);
  // Odd values are tolerated: 2.9 is cut down to 2, and the number 7 in the list is read as the
  // tag "7".
  s->map = json{{"tags", {"辣", 7}}, {"tags_max", 2.9}, {"tag_max_len", 2}};
  EXPECT_EQ(s->tagsMax(), 2);
  EXPECT_EQ(s->tagMaxLen(), 2);
  EXPECT_EQ(s->tags(), (std::vector<std::string>{"辣", "7"}));
  EXPECT_EQ(s->tagsFooter(), "自己写,最多 2 个、每个 1–2 个字。和昵称、签名一样,别人在你的资料页和 UP 主空间里都看得到。");
  // The list is full with two tags here, yet the three-character tag gets the length message, so
  // length is checked before the count. The one-character tag below passes that and meets the
  // limit.
  EXPECT_EQ(*s->refusal("麻辣烫"), "每个标签最多 2 个字");
  EXPECT_EQ(*s->refusal("甜"), "标签最多 2 个");
}

// The extra sentence appears only when a badge carries default_hidden. Names keep the order of the
// list, skipping the others: a, c, b gives a and b. One name takes the singular wording, several
// the plural.
TEST_F(TagsTest, BadgeFooterNamesTheDefaultHiddenOnes) {
  auto s = std::make_shared<TagsBadgesState>(api);
  const std::string base = "平台按公开的条件自动发,不能买、不能申请;条件不再满足就不再显示。开关打开的,别人在你的资料页和 UP 主空间里看得到。";
  const json a = {{"key", "a"}, {"name", "热心邻居"}, {"default_hidden", true}};
  const json b = {{"key", "b"}, {"name", "夜宵达人"}, {"default_hidden", true}};
  const json c = {{"key", "c"}, {"name", "早期用户"}};
  s->map = json{{"badges", {c}}};
  EXPECT_EQ(s->badgesFooter(), base);
  s->map = json{{"badges", {a, c}}};
  EXPECT_EQ(s->badgesFooter(), base + "「热心邻居」这一枚默认不显示,你可以自己打开。");
  s->map = json{{"badges", {a, c, b}}};
  EXPECT_EQ(s->badgesFooter(), base + "「热心邻居」、「夜宵达人」这几枚默认不显示,你可以自己打开。");
}

// Changes are sent as small PATCHes holding one key each, and a switch sends the opposite of the
// saved value.
TEST_F(TagsTest, RemovingDropsEveryEqualEntryAndSwitchesSendTheOpposite) {
  card()["tags"] = {"甜", "辣"};
  card()["badges"] = {{{"key", "early"}, {"name", "早期用户"}, {"icon", "早"}, {"condition", "第一年注册"}},
                      {{"key", "critic"}, {"name", "美食评论家"}, {"icon", "评"}, {"condition", "写 100 条"}, {"earned", false}}};
  TagsBadgesPage* p = open();
  EXPECT_TRUE(shows("还没有"));  // the badge not earned: no switch
  // One switch for two badges: "early" has no `earned` key and counts as earned, while "critic"
  // says false and gets a dimmed glyph.
  EXPECT_EQ(widget_texts::ofClass(window.win, "kv-badge-switch").size(), 1u);
  EXPECT_EQ(widget_texts::ofClass(window.win, "kv-badge-glyph-dimmed").size(), 1u);
  // A list the server holds twice: both entries go.
  p->state().map->operator[]("tags") = {"甜", "辣", "甜"};
  ASSERT_TRUE(run(p->state().removeTag("甜")));
  EXPECT_EQ(fp.requestsTo("PATCH", "/social/v1/me/tags-badges").back().jsonBody(), (json{{"tags", {"辣"}}}));
  test_window::settle();
  ASSERT_TRUE(press("kv-tags-visible"));  // on → off
  ASSERT_TRUE(until([&] { return p->state().tagsHidden(); }));
  EXPECT_EQ(fp.requestsTo("PATCH", "/social/v1/me/tags-badges").back().jsonBody(), (json{{"tags_hidden", true}}));
  EXPECT_TRUE(shows("已隐藏,只有你自己看得到"));
  // The switch shows the saved value; the next tap sends the other one.
  auto visible = [&] { return dynamic_cast<KvSwitch*>(one("kv-tags-visible")); };
  ASSERT_TRUE(until([&] { return visible() && !visible()->value(); }));
  ASSERT_TRUE(press("kv-tags-visible"));  // off → on
  ASSERT_TRUE(until([&] { return !p->state().tagsHidden() && visible() && visible()->value(); }));
  EXPECT_EQ(fp.requestsTo("PATCH", "/social/v1/me/tags-badges").back().jsonBody(), (json{{"tags_hidden", false}}));
  ASSERT_TRUE(press("kv-badge-switch"));
  ASSERT_TRUE(until([&] { return !p->state().busy && p->state().badges()[0].hidden; }));
  // Only the switched badge is named in the body; the choices for other badges are not repeated.
  EXPECT_EQ(fp.requestsTo("PATCH", "/social/v1/me/tags-badges").back().jsonBody(), (json{{"hidden_badges", {{"early", true}}}}));
  EXPECT_TRUE(shows("早期用户 · 已隐藏"));
  // A refusal keeps the map and the typed text.
  EXPECT_TRUE(retype(&input(), "辣"));
  ASSERT_TRUE(press("kv-tag-add"));
  EXPECT_EQ(snack(), "已经有「辣」了");
  EXPECT_EQ(std::string(input().get_text()), "辣");
  // "勋章怎么发" leaves for the transparency page.
  ASSERT_TRUE(press("kv-badges-how"));
  ASSERT_TRUE(until([&] { return !opened.empty(); }));
  EXPECT_EQ(opened.back(), api.baseUrl() + "/transparency#badges");
}

// Two quick submits: the second waits out the first instead of sending the old list again.
TEST_F(TagsTest, ASubmitWhileSendingIsIgnoredAndTheTextStays) {
  // Starts with no tags, so the final list shows exactly which submits went through.
  TagsBadgesPage* p = open();
  // The first send answers late: the second submit comes while it is out.
  fp.fault("PATCH", "/social/v1/me/tags-badges", fake::Fault::lateHead(std::chrono::milliseconds(1500)).times(1));
  EXPECT_TRUE(retype(&input(), "甜"));
  key(GDK_KEY_Return);  // the keyboard's submit
  // The reply is held back for 1.5 seconds, so the second submit is sure to fall inside the first
  // send.
  ASSERT_TRUE(p->state().busy);
  EXPECT_TRUE(retype(&input(), "辣"));
  key(GDK_KEY_Return);  // the keyboard's submit
  ASSERT_TRUE(until([&] { return !p->state().busy; }));
  // Gives a wrongly queued second PATCH time to go out before the count is taken.
  settle();
  EXPECT_EQ(count("PATCH", "/social/v1/me/tags-badges"), 1u);
  EXPECT_EQ(p->state().tags(), (std::vector<std::string>{"甜"}));
  test_window::settle();
  // The first reply must not clear the field, because its text has changed since that submit.
  EXPECT_EQ(std::string(input().get_text()), "辣");
}

// Builds the view from records of growing content: an empty one hides the whole view, badges alone
// give no tag row, and hidden tags are still drawn but faded, with a note.
TEST_F(TagsTest, TheViewShowsBadgesThenTagsAndTheSheetExplainsABadge) {
  chat::TagsBadges record;
  EXPECT_FALSE(Gtk::make_managed<chat::TagsBadgesView>(record, true)->get_visible());
  record.badges.push_back({.key = "early", .name = "早期用户", .icon = "早", .condition = "在平台开放的第一年注册"});
  chat::ProfileBadge hidden{.key = "helper", .name = "热心邻居", .icon = "邻", .condition = "帮邻居代取 10 次"};
  hidden.hidden = true;
  record.badges.push_back(hidden);
  auto* badgesOnly = Gtk::make_managed<chat::TagsBadgesView>(record, true);
  EXPECT_TRUE(widget_texts::ofClass(*badgesOnly, "kv-tag-row").empty());
  // With true as the second argument, a hidden badge is still listed and marked as hidden.
  EXPECT_TRUE(widget_texts::shows(*badgesOnly, "热心邻居 · 已隐藏"));
  record.tags = {"川菜", "夜猫子"};
  record.tagsHidden = true;
  int taps = 0;
  // The callback belongs to the tag chips. A badge chip opens its sheet instead, so the two
  // presses below lead to different places.
  auto* view = Gtk::make_managed<chat::TagsBadgesView>(record, true, [&taps] { ++taps; });
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  holder->pack_start(*view, Gtk::PACK_SHRINK);
  holder->show_all();
  detach(window.nav.push(holder));
  window.nav.finishTransition();
  test_window::settle();
  EXPECT_TRUE(shows("标签已隐藏,只有你自己看得到"));
  EXPECT_NEAR(widget_texts::ofClass(*view, "kv-tag-row").at(0)->get_opacity(), 0.55, 0.01);
  ASSERT_TRUE(press("kv-tag-chip"));
  EXPECT_EQ(taps, 1);
  ASSERT_TRUE(press("kv-badge-chip"));
  ASSERT_TRUE(shows("平台按这个条件自动发"));
  EXPECT_TRUE(shows("在平台开放的第一年注册"));
  // The sheet belongs to "early", the first chip, which is not hidden, so the note about hidden
  // badges must be absent.
  EXPECT_FALSE(shows("现在对别人隐藏,只有你自己看得到;在「标签和勋章」里可以打开。"));
  screenshot("chat_pages_badge_sheet");
}

}  // namespace
}  // namespace chat_test
