// The forum's settings, the published formula and the mute words against the fake: the
// switch shown at once and ending at the server's word, rows in the reply's order, the
// 100-word limit, trimmed words, both reply shapes, and nothing sent while signed out.
#include <gtest/gtest.h>

#include "app/forum/pages/mute_words_page.h"
#include "app/forum/pages/settings_page.h"
#include "app/forum/pages/settings_state.h"
#include "people_fixture.h"
#include "shared/common/common.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"

namespace {

using namespace forum;

TEST(ForumSettingsRead, OnUnlessExactlyFalseAndTheFormulaAsText) {
  // Only a JSON false under the key turns the setting off. A missing key, null, the string "no"
  // and a bare list with no such key all read as on.
  const std::pair<const char*, bool> cases[] = {
      {R"({})", true}, {R"({"personalize": null})", true}, {R"({"personalize": "no"})", true},
      {R"({"personalize": false})", false}, {R"({"personalize": true})", true}, {R"([false])", true},
  };
  for (const auto& [reply, on] : cases) EXPECT_EQ(fPersonalizeOf(Json::parse(reply)), on) << reply;

  // The keys z, a, m are out of alphabetical order, so a parser that sorts them would give a, m, z
  // and fail. Values come out as display text: 1.5 as "1.5", true as "true", and the string "x"
  // without its quotes.
  const FFormula ordered = FFormula::of(Json::parse(R"({"formula": "s = a·b", "params": {"z": 1.5, "a": true, "m": "x"}})"));
  EXPECT_EQ(ordered.formula, "s = a·b");
  const std::vector<std::pair<std::string, std::string>> rows = {{"z", "1.5"}, {"a", "true"}, {"m", "x"}};
  EXPECT_EQ(ordered.params, rows);
  // A formula that is not a string is shown as compact JSON, so the spaces of the reply are gone
  // from the expected text.
  const FFormula odd = FFormula::of(Json::parse(R"({"formula": {"sum": [1, 2]}, "params": {}})"));
  EXPECT_EQ(odd.formula, R"({"sum":[1,2]})");
  EXPECT_TRUE(odd.params.empty());
  EXPECT_EQ(FFormula::of(Json::parse(R"({"params": [1]})")).formula, "");

  EXPECT_EQ(mute_words::explanation(3), "带这些词的帖子不会出现在你的推荐里。最多 100 个,已经用了 3 个。屏蔽词只影响你自己看到什么,不影响别人。");
  // The count is the one before adding: 99 leaves room for the hundredth word and 100 does not. A
  // true second argument refuses even with no words at all.
  EXPECT_FALSE(mute_words::canAdd(100, false));
  EXPECT_TRUE(mute_words::canAdd(99, false));
  EXPECT_FALSE(mute_words::canAdd(0, true));
  // Trimming covers the full-width space U+3000 as well as ASCII blanks, so this input counts as
  // empty. The result is the message to show, or nothing when the word may go.
  EXPECT_EQ(mute_words::refusal(" \u3000 "), std::optional<std::string>("写点什么"));
  EXPECT_EQ(mute_words::refusal(" 剧透 "), std::nullopt);
}

TEST_F(ForumPeopleTest, SettingsSwitchShowsAtOnceThenTheServersValueOrTheOldOne) {
  // Signed out: the hint and the formula row, nothing asked.
  auto* out = open(page_kit::make<ForumSettingsPage>(pages.ctx));
  EXPECT_TRUE(shows("登录后能关掉个性化推荐、设屏蔽词。"));
  EXPECT_TRUE(shows("推荐是怎么排的"));
  EXPECT_FALSE(shows("屏蔽词"));
  EXPECT_EQ(out->toggle(), nullptr);
  shot("forum_settings_signed_out");
  EXPECT_TRUE(fp.requestsTo("GET", "/forum/v1/me/settings").empty());
  win.nav.pop();

  const fake::User me = signIn();
  // The hold has to be in place before the page opens, because opening sends the GET. Otherwise
  // the reply could arrive before the unloaded switch is looked at.
  auto held = hold("GET", "/forum/v1/me/settings");
  auto* page = open(page_kit::make<ForumSettingsPage>(pages.ctx));
  ASSERT_TRUE(waitFor([&] { return held->waiting.size() == 1; }));
  // On while nothing is loaded, and not changeable yet.
  ASSERT_NE(page->toggle(), nullptr);
  EXPECT_TRUE(page->toggle()->value());
  EXPECT_FALSE(page->toggle()->get_sensitive());
  // A null value still counts as loaded: the optional gets a value, and that value is on.
  held->waiting[0].second->send(fake::Reply::json({{"personalize", nullptr}}));
  ASSERT_TRUE(waitFor([&] { return page->personalize().has_value(); }));
  EXPECT_TRUE(*page->personalize());
  EXPECT_TRUE(page->toggle()->get_sensitive());
  for (const char* row : {"屏蔽词", "书签", "推荐是怎么排的"}) EXPECT_TRUE(shows(row)) << row;
  shot("forum_settings");

  // Off at once; the server answers true and the switch goes back on.
  forum().settingsAnswerOpposite = true;
  // The task runs up to its request as soon as it is called, so the checks before the await see
  // the state in between. The value goes true, then false at once, then true again when the
  // server's answer arrives.
  Task<void> off = page->_set(false);
  EXPECT_FALSE(*page->personalize());
  EXPECT_TRUE(page->busy());
  EXPECT_FALSE(page->toggle()->value());
  EXPECT_FALSE(page->toggle()->get_sensitive());
  test_loop::await(std::move(off));
  EXPECT_TRUE(*page->personalize());
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(page->toggle()->value());
  // A refusal puts the old value back and says why.
  fp.fault("PUT", "/forum/v1/me/settings", fake::Fault::reply(422, R"({"detail":"稍后再改"})"));
  test_loop::await(page->_set(false));
  // The opposite-answering fake would also leave the value true here, so it is the message below
  // that shows the refusal was the reply handled.
  EXPECT_TRUE(*page->personalize());
  EXPECT_TRUE(waitFor([&] { return shows("稍后再改"); }));
  (void)me;
}

TEST_F(ForumPeopleTest, AFailedSettingsLoadTakesTheSwitchsPlace) {
  signIn();
  // The fault answers one request only, so the retry further down reaches the fake's normal reply.
  fp.fault("GET", "/forum/v1/me/settings", fake::Fault::reply(500, R"({"detail":"坏了"})").times(1));
  auto* page = open(page_kit::make<ForumSettingsPage>(pages.ctx));
  ASSERT_TRUE(waitFor([&] { return shows("坏了"); }));
  // After a failed load there is no switch at all, unlike the insensitive one shown while loading.
  // The other rows stay usable.
  EXPECT_EQ(page->toggle(), nullptr);
  EXPECT_TRUE(shows("屏蔽词"));
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "重试"));
  ASSERT_TRUE(waitFor([&] { return page->personalize().has_value(); }));
  EXPECT_NE(page->toggle(), nullptr);
}

TEST_F(ForumPeopleTest, TheFormulaPageKeepsTheRepliesOrder) {
  auto* page = open(page_kit::make<ForumFormulaPage>(pages.ctx));
  // Both conditions are needed: the value can be set before its rows are built, and the names are
  // read from the rows.
  ASSERT_TRUE(waitFor([&] { return page->formula().has_value() && !all("f-formula-param").empty(); }));
  std::vector<std::string> names;
  for (Gtk::Widget* row : all("f-formula-param")) names.push_back(widget_texts::texts(*row).front());
  // Sorted names would put half_life_hours first, so this order can only come from the reply.
  EXPECT_EQ(names, (std::vector<std::string>{"w_like", "w_repost", "w_quote", "w_reply", "half_life_hours"}));
  EXPECT_TRUE(one<Gtk::Label>("f-formula-text")->get_selectable());
  EXPECT_TRUE(shows("参数"));
  shot("forum_formula");
  win.nav.pop();

  // A number as the formula is shown as its text, and an empty params object drops the heading
  // along with the rows.
  nlohmann::ordered_json odd;
  odd["formula"] = 42;
  odd["params"] = nlohmann::ordered_json::object();
  forum().formulaReply = odd;
  auto* again = open(page_kit::make<ForumFormulaPage>(pages.ctx));
  ASSERT_TRUE(waitFor([&] { return again->formula().has_value(); }));
  EXPECT_EQ(one<Gtk::Label>("f-formula-text")->get_text(), "42");
  EXPECT_FALSE(shows("参数"));
}

TEST_F(ForumPeopleTest, MuteWordsLimitTrimAndReplaceOnlyWithTheServersList) {
  // Signed out: the gate, nothing asked.
  open(page_kit::make<MuteWordsPage>(pages.ctx));
  EXPECT_TRUE(shows("登录后能设屏蔽词"));
  EXPECT_TRUE(fp.requestsTo("GET", "/forum/v1/me/mute-words").empty());
  win.nav.pop();

  const fake::User me = signIn();
  // This reference is the fake server's own list. Later edits through it change what the server
  // holds, and the page sees them only after its next load.
  auto& words = forum().muteWords[me.id];
  for (int i = 0; i < 100; ++i) words.push_back("词" + std::to_string(i));
  auto* page = open(page_kit::make<MuteWordsPage>(pages.ctx));
  ASSERT_TRUE(waitFor([&] { return page->words() && page->words()->size() == 100; }));
  EXPECT_FALSE(page->addButton().get_sensitive());
  EXPECT_TRUE(shows(mute_words::explanation(100)));
  shot("forum_mute_words_full");

  // Removing asks first; cancelling sends nothing.
  detach(page->_remove("词0"));
  ASSERT_TRUE(waitFor([&] { return shows("不再屏蔽「词0」?"); }));
  win.host.closeTop();
  test_window::settle();
  EXPECT_TRUE(fp.requestsTo("DELETE", "/forum/v1/me/mute-words").empty());
  detach(page->_remove("词0"));
  press("v-confirm-ok");
  ASSERT_TRUE(waitFor([&] { return page->words()->size() == 99; }));
  EXPECT_EQ(fp.requestsTo("DELETE", "/forum/v1/me/mute-words").at(0).jsonBody(), nlohmann::json({{"word", "词0"}}));
  EXPECT_TRUE(page->addButton().get_sensitive());

  // Adding: blanks are refused in the prompt, the word goes trimmed.
  detach(page->_add());
  ASSERT_TRUE(waitFor([&] { return one("kv-limited-field") != nullptr; }));
  auto* entry = dynamic_cast<Gtk::Entry*>(&one<KvLimitedField>("kv-limited-field")->input());
  // The prompt's field has the keys.
  ASSERT_TRUE(waitFor([&] { return pointer::focus(win.win) == entry; }));
  // Three blanks trim to nothing, so OK leaves the prompt open with its message and the same field
  // is used again below.
  pointer::type(win.win, "   ");
  press("v-prompt-ok");
  EXPECT_TRUE(shows("写点什么"));
  // Ctrl+A selects what is there, so the next typing replaces it instead of adding to it.
  pointer::key(win.win, GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::type(win.win, "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十多");
  // 31 characters are typed and 30 stay. The limit counts characters while size() counts bytes: 30
  // characters of 3 bytes each make 90.
  EXPECT_EQ(one<KvLimitedField>("kv-limited-field")->text().size(), std::string("一").size() * 30);
  pointer::key(win.win, GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::type(win.win, "  剧透  ");
  press("v-prompt-ok");
  ASSERT_TRUE(waitFor([&] { return page->words()->size() == 100; }));
  EXPECT_EQ(fp.requestsTo("POST", "/forum/v1/me/mute-words").at(0).jsonBody(), nlohmann::json({{"word", "剧透"}}));
  EXPECT_EQ(page->words()->back(), "剧透");

  // A refusal keeps the list.
  words.pop_back();
  fp.fault("POST", "/forum/v1/me/mute-words", fake::Fault::reply(422, R"({"detail":"最多 100 个屏蔽词"})"));
  words.erase(words.begin());
  test_loop::await(page->_load());
  ASSERT_EQ(page->words()->size(), 98u);
  detach(page->_add());
  ASSERT_TRUE(waitFor([&] { return one("kv-limited-field") != nullptr; }));
  ASSERT_TRUE(waitFor([&] { return pointer::focus(win.win) == &one<KvLimitedField>("kv-limited-field")->input(); }));
  pointer::type(win.win, "代购");
  press("v-prompt-ok");
  // Waiting for busy to end as well makes sure the add has finished before the list is compared.
  ASSERT_TRUE(waitFor([&] { return shows("最多 100 个屏蔽词") && !page->busy(); }));
  EXPECT_EQ(page->words()->size(), 98u);

  // Both reply shapes fill it; any other empties it.
  words = {"一", "二"};
  // Each load replaces the list, so the unknown shape takes it from 2 words to 0 instead of
  // keeping the old ones. It has to stay last, since the empty-list text is checked after the
  // loop.
  for (const auto& [shape, n] : std::vector<std::pair<std::string, size_t>>{{"list", 2}, {"items", 2}, {"other", 0}}) {
    forum().wordsShape = shape;
    test_loop::await(page->_load());
    EXPECT_EQ(page->words()->size(), n) << shape;
  }
  ASSERT_TRUE(waitFor([&] { return shows("还没有设屏蔽词"); }));
  shot("forum_mute_words_empty");
}

}  // namespace
