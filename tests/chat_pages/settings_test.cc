// The chat settings hub and the username page: what rows read from the profile, the one
// PATCH each change sends, replies replacing the profile, the narrow cache clearing, and
// the username field's cases on the virtual clock.
#include <gtkmm.h>

#include "app/chat/downloads.h"
#include "app/chat/pages/settings/chat_settings_page.h"
#include "area_chat_extras.h"
#include "profile_fixture.h"
#include "shared/kit/kv_parts.h"
#include "runtime/kv_clock.h"
#include "runtime/prefs.h"
#include "shared/kit/kv_field.h"
#include "shared/models/iso_time.h"
#include "shared/start/remote_copy.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using chat_settings_page::ChatSettingsPage;
using chat_settings_page::UsernamePage;

// Drives the settings hub and the username page as real widgets against a fake server that records
// requests. The SettingsTest fixture starts chat, and its open() pushes the hub and waits for the
// profile, because the page's state has nothing to read before that. Tests then call the state's
// coroutines or tap widgets, and compare the recorded request bodies with the state and the
// labels. Labels follow the state only after the main loop has run, hence the settle or until
// before most label checks. UsernameTest reuses the fixture but opens the username page directly.
TEST(ChatSettingsText, TitleIsTheChatNameThenSettings) {
  RemoteCopy::resetForTests();
  EXPECT_EQ(chat_settings_page::chatSettingsTitle(), "聊天设置");
}

// China time is UTC+8, so 20:00Z on the 4th is 04:00 on the 5th, while 15:59:59Z is 23:59:59, the
// last second of the 4th. A bio keeps 12 characters: ten numerals plus "ab" fit as they are, and a
// 13th character is replaced by the ellipsis.
TEST(ChatSettingsText, DatesInChinaTimeAndShortBios) {
  EXPECT_EQ(chat_settings_page::_ymd(*iso_time::parse("2026-03-04T20:00:00Z")), "2026-03-05");
  EXPECT_EQ(chat_settings_page::_ymd(*iso_time::parse("2026-03-04T15:59:59Z")), "2026-03-04");
  EXPECT_EQ(chat_settings_page::bioValue("一二三四五六七八九十ab"), "一二三四五六七八九十ab");
  EXPECT_EQ(chat_settings_page::bioValue("一二三四五六七八九十abc"), "一二三四五六七八九十ab…");
  // A flag is one character and is never split.
  EXPECT_EQ(chat_settings_page::bioValue("一二三四五六七八九十a🇨🇳x"), "一二三四五六七八九十a🇨🇳…");
  EXPECT_TRUE(chat_settings_page::usernameRulesText().ends_with("聊天设置 → 隐私 →「按Corvane号找到我」"));
}

// Shared by the hub and username tests. Requests pile up over a whole test unless it clears them,
// so checks either count from zero or compare with a size taken earlier.
class SettingsTest : public UserPagesTest {
 protected:
  SettingsTest() { startChat(); }
  // Presses the button reading `label` inside the first widget of class `cls`.
  bool pressIn(const std::string& cls, const std::string& label) {
    // Lets a dialog that was just asked for appear before the tree is searched.
    test_window::settle();
    for (Gtk::Widget* root : widget_texts::ofClass(window.win, cls))
      for (Gtk::Widget* w : widget_texts::shown(*root))
        if (auto* b = dynamic_cast<Gtk::Button*>(w); b && b->get_label() == label) return tap(b);
    // No button with exactly this label was found; the caller's ASSERT_TRUE then fails instead of
    // the test going on without the press.
    return false;
  }
  // The push is detached because the test goes on while the page is open. Waiting for `me`
  // matters: the tests read and replace the profile straight after this returns.
  ChatSettingsPage* open() {
    auto* p = Gtk::make_managed<ChatSettingsPage>(page.ctx);
    detach(window.nav.push(p));
    window.nav.finishTransition();
    EXPECT_TRUE(until([&] { return p->state().me.has_value(); }));
    test_window::settle();
    return p;
  }
  // Bodies of the profile PATCHes in the order they were sent, refused ones included, so back() is
  // the latest change.
  std::vector<json> patches() {
    std::vector<json> out;
    for (const auto& r : fp.requestsTo("PATCH", "/social/v1/me")) out.push_back(json::parse(r.body));
    return out;
  }
  std::string snack() { return window.host.currentSnackbarText().value_or(""); }
};

// A fresh profile has no privacy or notify map, and each reading falls back to the open value. The
// second half swaps the profile in the state directly, without a request.
TEST_F(SettingsTest, MissingMapsMeanEveryoneAndOnAndUnknownAudiencesHaveNoLabel) {
  ChatSettingsPage* p = open();
  auto& s = p->state();
  for (const auto& item : chat_settings_page::privacyItems()) EXPECT_EQ(s.privacy(item.key), "everyone") << item.key;
  EXPECT_TRUE(s.usernameSearch());
  for (const char* k : {"preview", "private", "group", "channel"}) EXPECT_TRUE(s.notify(k)) << k;
  EXPECT_TRUE(shows("所有人"));
  EXPECT_TRUE(shows("还没有Corvane号"));
  EXPECT_TRUE(shows("按私聊、群、频道分开看"));  // no folders: the subtitle, not a count

  // Covers three odd inputs: "friends" is not a known audience, so it gets no label; "nobody"
  // turns the username search off; a null channel setting counts as missing and therefore reads as
  // on.
  s.me = json{{"name", "Me"}, {"privacy", {{"calls", "friends"}, {"username_search", "nobody"}}},
              {"notify", {{"group", false}, {"channel", nullptr}}}};
  EXPECT_EQ(chat_settings_page::audienceLabel(s.privacy("calls")), std::nullopt);
  EXPECT_FALSE(s.usernameSearch());
  EXPECT_FALSE(s.notify("group"));
  EXPECT_TRUE(s.notify("channel"));
}

// A dismissed picker and a choice equal to the current value both end without a request. This
// holds even though "everyone" is only a default here and not stored in the profile.
TEST_F(SettingsTest, APrivacyChoiceSendsOnlyADifferentValue) {
  ChatSettingsPage* p = open();
  auto& s = p->state();
  auto run = [&](std::optional<std::string> picked) {
    ASSERT_TRUE(ended(start(s.choosePrivacy("calls", picked))));
  };
  run(std::nullopt);  // dismissed
  run("everyone");    // the current value
  EXPECT_TRUE(patches().empty());
  run("contacts");
  ASSERT_EQ(patches().size(), 1u);
  // The body carries only the key that changed, so the other privacy settings are not overwritten
  // by this client's copy.
  EXPECT_EQ(patches()[0], (json{{"privacy", {{"calls", "contacts"}}}}));
  EXPECT_EQ(s.privacy("calls"), "contacts");  // the reply replaced the profile
  test_window::settle();
  EXPECT_TRUE(shows("我的联系人"));
}

// The value is not flipped ahead of the reply: after the refused PATCH it still reads true, so
// there is nothing to roll back, and the snackbar tells the user.
TEST_F(SettingsTest, ASwitchMovesWithTheReplyAndStaysOnARefusal) {
  ChatSettingsPage* p = open();
  auto& s = p->state();
  fp.model<area_chat_extras::Model>().patchMeRefused = true;
  ASSERT_TRUE(ended(start(s.setUsernameSearch(false))));
  EXPECT_TRUE(s.usernameSearch());
  EXPECT_EQ(snack(), "设置没保存上");
  fp.model<area_chat_extras::Model>().patchMeRefused = false;
  ASSERT_TRUE(ended(start(s.setUsernameSearch(false))));
  EXPECT_FALSE(s.usernameSearch());
  ASSERT_TRUE(ended(start(s.setNotify("preview", false))));
  EXPECT_FALSE(s.notify("preview"));
  const std::vector<json> sent = patches();
  // Three, because the refused attempt also reached the server and sits at index 0; the two
  // accepted changes follow it.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], (json{{"privacy", {{"username_search", "nobody"}}}}));
  EXPECT_EQ(sent[2], (json{{"notify", {{"preview", false}}}}));
}

// Goes through real taps, unlike the tests that call the state, so it also covers the wiring from
// each row to its own key.
TEST_F(SettingsTest, TheFiveSwitchesAnswerThePointerAndShowTheSavedValue) {
  open();
  const std::pair<std::string, json> rows[] = {
      {"kv-privacy-username_search", {{"privacy", {{"username_search", "nobody"}}}}},
      {"kv-notify-preview", {{"notify", {{"preview", false}}}}},
      {"kv-notify-private", {{"notify", {{"private", false}}}}},
      {"kv-notify-group", {{"notify", {{"group", false}}}}},
      {"kv-notify-channel", {{"notify", {{"channel", false}}}}}};
  for (const auto& [cls, off] : rows) {
    SCOPED_TRACE(cls);
    // Looks the switch up again on each use instead of keeping a pointer, which would dangle if a
    // reply made the page rebuild its rows.
    auto sw = [&] { return dynamic_cast<KvSwitch*>(one(cls + "-switch")); };
    ASSERT_TRUE(until([&] { return sw() && sw()->value(); }));
    // Earlier rows have left their requests in the log. Each row sends two, so the third row
    // starts with before == 4 and waits for 5 and then 6.
    const size_t before = patches().size();
    // Off with the reply, then the next tap sends the other value and it comes back on.
    ASSERT_TRUE(tap(sw()));
    ASSERT_TRUE(until([&] { return patches().size() == before + 1 && sw() && !sw()->value(); }));
    EXPECT_EQ(patches().back(), off);
    ASSERT_TRUE(tap(sw()));
    ASSERT_TRUE(until([&] { return patches().size() == before + 2 && sw() && sw()->value(); }));
    EXPECT_NE(patches().back(), off);
  }
}

// No request is involved: the page listens to the store, so a folder change made elsewhere shows
// without reopening the hub. The redraw comes later, hence the wait for the count.
TEST_F(SettingsTest, TheFolderCountFollowsTheStore) {
  open();
  EXPECT_TRUE(shows("按私聊、群、频道分开看"));
  chat::ChatFolder f;
  f.id = 9;
  f.title = "私聊";
  f.rules = {{"types", {"private"}}};
  store.setFolders({f});  // as the folders page does after its save
  ASSERT_TRUE(until([&] { return shows("1 个"); }));
  EXPECT_FALSE(shows("按私聊、群、频道分开看"));
}

// Shortening affects only the row. The 13 characters left after trimming are saved, and the row
// shows 12 and the ellipsis. A bio of spaces trims to an empty string, which is still sent, since
// that is how a bio is cleared.
TEST_F(SettingsTest, TheBioIsSentTrimmedAndShownShort) {
  ChatSettingsPage* p = open();
  auto& s = p->state();
  ASSERT_TRUE(ended(start(s.saveBio("  一二三四五六七八九十abc  "))));
  test_window::settle();
  EXPECT_TRUE(shows("一二三四五六七八九十ab…"));
  ASSERT_TRUE(ended(start(s.saveBio("   "))));
  EXPECT_EQ(patches().back(), (json{{"bio", ""}}));
  EXPECT_EQ(s.bio(), "");
}

// Unsent messages exist only on this device, so clearing must remove the cached list by its own
// keys and not sweep all of the user's entries. The keys are planted first so that both their
// removal and their survival can be seen.
TEST_F(SettingsTest, ClearingTheCacheKeepsUnsentMessagesAndDownloads) {
  ChatSettingsPage* p = open();
  prefs::Store& prefs = prefs::instance();
  const std::string id = std::to_string(me.id);
  for (const std::string& k : {"chat_cache_v2_" + id, "chat_cache_v1_" + id, chat::Outbox::keyFor(me.id),
                               chat::Downloads::keyFor(me.id)})
    prefs.setString(k, "[]");
  store.cacheTimer.cancel();  // no save of the list meanwhile
  ASSERT_TRUE(ended(start(p->state().clearCache())));
  EXPECT_FALSE(prefs.contains("chat_cache_v1_" + id));
  EXPECT_TRUE(prefs.contains(chat::Outbox::keyFor(me.id)));
  EXPECT_TRUE(prefs.contains(chat::Downloads::keyFor(me.id)));
  EXPECT_GE(fp.requestsTo("GET", "/chat/v1/dialogs").size(), 1u);
  EXPECT_EQ(snack(), "已清除");
}

// Opens the username page without the hub, so the name and the date of the next allowed change are
// given by the test instead of a profile.
class UsernameTest : public SettingsTest {
 protected:
  // Hides the hub's open(). A null name means the user has none yet, and a missing `next` means no
  // lock. The log is cleared last, so checks() starts from zero for each opened page.
  UsernamePage* open(std::optional<std::string> name, std::optional<kv_clock::WallTime> next = {}) {
    auto* p = Gtk::make_managed<UsernamePage>(std::move(name), next, result);
    detach(window.nav.push(p, result));
    window.nav.finishTransition();
    test_window::settle();
    fp.clearRequests();
    return p;
  }
  size_t checks() { return fp.requestsTo("GET", "/social/v1/username-check").size(); }
  Returns<chat::Json> result;
};

// Each edit restarts the delay. Four edits 100 ms apart send nothing, and 400 ms after the last
// one exactly one check has gone out. The leading space and the @ are stripped before the name is
// sent.
TEST_F(UsernameTest, OneCheckAfterQuickTypingAndLateRepliesIgnored) {
  UsernamePage* p = open(std::nullopt);
  auto& s = p->state();
  EXPECT_FALSE(s.canSave());
  for (const char* typed : {"a", "al", " @alice", " @alice_w"}) {
    EXPECT_TRUE(retype(&p->field(), typed));
    advance(std::chrono::milliseconds(100), std::chrono::milliseconds(100));
  }
  EXPECT_EQ(checks(), 0u);
  // Already true while the delay runs, before any request, so Save cannot be pressed on a name
  // that has not been checked.
  EXPECT_TRUE(s.checking);
  advance(std::chrono::milliseconds(300), std::chrono::milliseconds(50));
  ASSERT_TRUE(until([&] { return !s.checking; }));
  ASSERT_EQ(checks(), 1u);
  EXPECT_EQ(fp.requestsTo("GET", "/social/v1/username-check")[0].rawQuery, "u=alice_w");
  EXPECT_EQ(s.hint, "可以用");
  EXPECT_TRUE(s.canSave());

  // A reply for a text no longer in the field changes nothing.
  EXPECT_TRUE(retype(&p->field(), "bob_b"));
  kv_clock::advance(std::chrono::milliseconds(400));
  while (checks() < 2u) Glib::MainContext::get_default()->iteration(true);
  EXPECT_TRUE(retype(&p->field(), "carol_x"));  // before the reply for "bob_b" is read
  settle(std::chrono::milliseconds(200));
  // Still true because "carol_x" waits for its own check; the reply for "bob_b" must not end that
  // wait.
  EXPECT_TRUE(s.checking);
  EXPECT_EQ(s.hint, "");  // the late "bob_b" verdict is not shown for "carol_x"
}

// With the next change 30 days off, a new name is locked, but "Alice_W" to "alice_w" differs only
// in case and stays allowed. Both cases are decided on the client.
TEST_F(UsernameTest, CaseOnlyAndLockedCasesAskNoServer) {
  const auto next = kv_clock::now() + std::chrono::hours(24 * 30);
  UsernamePage* p = open("Alice_W", next);
  auto& s = p->state();
  EXPECT_FALSE(s.canSave());
  EXPECT_TRUE(shows("下次可修改:" + chat_settings_page::_ymd(next)));
  EXPECT_TRUE(retype(&p->field(), "alice_w"));
  EXPECT_EQ(s.hint, "只改大小写,不算修改");
  EXPECT_TRUE(s.canSave());
  EXPECT_EQ(s.confirmation(false), std::nullopt);
  EXPECT_TRUE(retype(&p->field(), "someone"));
  EXPECT_EQ(s.hint, "一年只能改一次,下次可修改:" + chat_settings_page::_ymd(next));
  EXPECT_FALSE(s.canSave());
  // Well past the typing delay, so a check wrongly scheduled for either text would have been sent
  // by now.
  advance(std::chrono::seconds(1));
  EXPECT_EQ(checks(), 0u);
  // Passing true asks about giving the name up, false about saving the typed one. Giving it up
  // stays possible during the lock, so the text warns that a new name must wait until the same
  // date.
  const auto clear = s.confirmation(true);
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->title, "不用Corvane号了?");
  EXPECT_EQ(clear->body, "清空之后,别人输入 @Alice_W 找不到你,你的名片码改用一串随机编号。\n@Alice_W 会冷冻 180 天,这期间别人不能注册它。\n"
                         "再设Corvane号算一次修改,要等到 " + chat_settings_page::_ymd(next) + "。");

  // A case-only change is saved without a question.
  EXPECT_TRUE(retype(&p->field(), "alice_w"));
  // The fake's user gets the name the page was opened with before the save arrives, so both sides
  // see a change of case only.
  server().users[me.id].username = "Alice_W";
  ASSERT_TRUE(press("kv-username-save"));
  ASSERT_TRUE(until([&] { return store.myUsername == std::optional<std::string>("alice_w"); }));
  ASSERT_EQ(fp.requestsTo("PUT", "/social/v1/me/username").size(), 1u);
}

// The question depends on the old name. Without one there is nothing to freeze and nothing to give
// up; with one, a second line says the old name is frozen for 180 days.
TEST_F(UsernameTest, ConfirmationsAndARefusal) {
  UsernamePage* first = open(std::nullopt);
  EXPECT_TRUE(retype(&first->field(), "newname"));
  auto c = first->state().confirmation(false);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->title, "用 @newname 作Corvane号?");
  EXPECT_EQ(c->body, "保存后 365 天内不能再改(只改大小写不算)。");
  EXPECT_EQ(first->state().confirmation(true), std::nullopt);
  window.nav.pop();

  UsernamePage* p = open("old_one");
  EXPECT_TRUE(shows("不用Corvane号了"));
  EXPECT_TRUE(retype(&p->field(), "@taken_x"));
  EXPECT_EQ(p->state().confirmation(false)->body,
            "保存后 365 天内不能再改(只改大小写不算)。\n原来的 @old_one 会冷冻 180 天,这期间别人不能注册它。");
  EXPECT_EQ(p->state().confirmation(true)->body.substr(p->state().confirmation(true)->body.rfind('\n') + 1),
            "以后再设Corvane号算一次修改,设好后 365 天内不能再改。");
  // Another user takes the name before the typing delay runs out, so the check finds it occupied.
  server().users[me.id + 1].username = "taken_x";
  advance(std::chrono::milliseconds(400), std::chrono::milliseconds(50));
  ASSERT_TRUE(until([&] { return !p->state().checking; }));
  EXPECT_EQ(p->state().hint, "已被占用");
  EXPECT_FALSE(p->state().canSave());
  // The server's refusal of a save is the red hint; the page stays.
  auto saved = start(p->state().save(false, [](chat_settings_page::Confirmation) -> Task<bool> { co_return true; }));
  // Save is called on the state although canSave() is false, with a callback that agrees to the
  // question. This gets the request to the server, whose own wording then replaces the hint from
  // the check.
  ASSERT_TRUE(ended(saved));
  EXPECT_EQ(**saved, std::nullopt);
  EXPECT_EQ(p->state().hint, "用户名已被占用");
  EXPECT_FALSE(p->state().ok);
  EXPECT_TRUE(shows("用户名已被占用"));
  screenshot("chat_settings_username_taken");
}

// Follows the whole path: hub row, username page, check, confirmation, and the result handed back
// to the hub, which takes the new name from it.
TEST_F(SettingsTest, ASavedUsernameReplacesTheHeaderWithoutReloading) {
  ChatSettingsPage* p = open();
  screenshot("chat_settings_hub");
  ASSERT_TRUE(press("kv-settings-username"));
  window.nav.finishTransition();
  auto* page = dynamic_cast<UsernamePage*>(window.nav.currentPage());
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(retype(&page->field(), "fresh_name"));
  EXPECT_TRUE(page->state().checking);
  screenshot("chat_settings_username_checking");
  advance(std::chrono::milliseconds(400), std::chrono::milliseconds(50));
  ASSERT_TRUE(until([&] { return page->state().canSave(); }));
  screenshot("chat_settings_username_ok");
  ASSERT_TRUE(press("kv-username-save"));
  screenshot("chat_settings_username_confirm");
  // Cleared only once the question is open, so the count of profile GETs below covers just the
  // save and the return to the hub.
  fp.clearRequests();
  ASSERT_TRUE(pressIn("kv-username-confirm", "保存"));
  ASSERT_TRUE(until([&] { return p->state().username() == std::optional<std::string>("fresh_name"); }));
  EXPECT_EQ(store.myUsername, std::optional<std::string>("fresh_name"));
  EXPECT_EQ(fp.requestsTo("GET", "/social/v1/me").size(), 0u);
  window.nav.finishTransition();
  EXPECT_TRUE(shows("Corvane号:@fresh_name"));
  EXPECT_TRUE(shows("@fresh_name"));
}

}  // namespace
}  // namespace chat_test
