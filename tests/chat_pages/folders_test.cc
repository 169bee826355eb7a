// Chat folders: the working list (limit, presets by name, moves, deletes), the edit page's
// rules and checks, and the one save of the whole list against the fake's folders.
#include <gtkmm.h>

#include "app/chat/pages/settings/folders_page.h"
#include "profile_fixture.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_field.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using chat::ChatFolder;
using folders_page::FolderEditState;
using folders_page::FoldersPage;
using folders_page::FoldersState;

// An id of 0 leaves f.id unset, the state of a folder that has not been saved yet. The one "group"
// kind is enough for the folder to pass the edit page's check once it has a title.
ChatFolder named(const std::string& title, int64_t id = 0) {
  ChatFolder f;
  if (id) f.id = id;
  f.title = title;
  f.rules = {{"types", {"group"}}};
  return f;
}

std::vector<std::string> titles(const FoldersState& s) {
  std::vector<std::string> out;
  for (const ChatFolder& f : s.items) out.push_back(f.title);
  return out;
}

// A preset is offered until a folder in the list carries its title, so the list holding 群组 gets
// the other three of the four.
TEST(FoldersList, LimitPresetsByNameAndMoves) {
  auto s = std::make_shared<FoldersState>(std::vector<ChatFolder>{named("A"), named("B"), named("群组")});
  std::vector<std::string> offered;
  for (const ChatFolder& p : s->offeredPresets()) offered.push_back(p.title);
  EXPECT_EQ(offered, (std::vector<std::string>{"私聊", "频道", "未读"}));
  // The target index counts after the moved item is taken out: A leaves [B, 群组] and goes in at 2,
  // the end. Counted before removal, it would land between B and 群组.
  s->move(0, 2);  // the first of three dropped at the end
  EXPECT_EQ(titles(*s), (std::vector<std::string>{"B", "群组", "A"}));
  EXPECT_TRUE(s->dirty);
  // Only the title changes and the rules stay, which shows that presets are matched by title and
  // not by rules.
  s->items[1].title = "我的群";  // renamed: its preset is offered again
  EXPECT_EQ(s->offeredPresets().size(), 4u);
  while (s->canAdd()) s->add(named("x"));
  EXPECT_EQ(s->items.size(), 10u);
  // On a full list add() is a silent no-op, so a caller that skips canAdd() still cannot pass ten.
  s->add(named("eleventh"));
  EXPECT_EQ(s->items.size(), 10u);
  s->remove(0);
  EXPECT_TRUE(s->canAdd());
  EXPECT_EQ(folders_page::presets()[3].rules,
            (Json{{"types", {"private", "group", "channel", "bot"}}, {"exclude_read", true}, {"exclude_archived", true}}));
}

TEST(FolderEdit, RulesAsSentAndTheChecks) {
  ChatFolder old = named("工作", 7);
  // Values of the wrong type are read leniently: the number 3 among the kinds becomes the text
  // "3", the string "12" is not taken as a chat id, and "yes" does not count as true.
  old.rules = {{"types", {"group", 3}}, {"include", {41, 99, "12"}}, {"exclude", {5}}, {"exclude_muted", true},
               {"exclude_read", "yes"}, {"exclude_archived", false}};
  FolderEditState e(old);
  EXPECT_EQ(e.types, (std::vector<std::string>{"group", "3"}));
  EXPECT_TRUE(e.excludeMuted);
  EXPECT_FALSE(e.excludeRead);
  e.setType("3", false);
  e.setType("bot", true);
  e.title = "  工作群  ";
  // finish() trims the title, keeps the id so the folder stays the same one, and writes
  // exclude_archived as true although it was loaded as false.
  const auto f = e.finish();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->id, std::optional<int64_t>(7));
  EXPECT_EQ(f->title, "工作群");
  // Ids of chats the page does not list stay; excluded ones are dropped.
  EXPECT_EQ(f->rules, (Json{{"types", {"group", "bot"}}, {"include", {41, 99}}, {"exclude", Json::array()},
                            {"exclude_muted", true}, {"exclude_read", false}, {"exclude_archived", true}}));
  FolderEditState fresh(std::nullopt);
  fresh.title = "x";
  EXPECT_FALSE(fresh.finish());  // neither a kind nor a chat
  // One included chat is enough without any kind; the blank title below is then the only reason
  // for the refusal.
  fresh.setIncluded(3, true);
  EXPECT_TRUE(fresh.finish());
  fresh.title = "   ";
  EXPECT_FALSE(fresh.finish());
}

class FoldersTest : public UserPagesTest {
 protected:
  // The folders go straight into the store, which sends no PUT, so a test can count the requests
  // made by saving alone.
  FoldersTest() {
    startChat();
    store.setFolders({named("A", 1), named("B", 2)});
  }
  // The page is managed by GTK, so the returned pointer should not be read through after the page
  // has been popped.
  FoldersPage* open() {
    auto* p = Gtk::make_managed<FoldersPage>(page.ctx);
    detach(window.nav.push(p));
    window.nav.finishTransition();
    test_window::settle();
    return p;
  }
  std::string snack() { return window.host.currentSnackbarText().value_or(""); }
};

TEST_F(FoldersTest, SavingSendsTheWholeListAndTheStoreTakesTheReply) {
  FoldersPage* p = open();
  EXPECT_FALSE(widget_texts::ofClass(window.win, "kv-folders-save").at(0)->is_sensitive());
  screenshot("chat_folders_list");
  ASSERT_TRUE(press("添加"));  // the first preset, 私聊
  EXPECT_TRUE(p->state().dirty);
  EXPECT_EQ(store.folders.size(), 2u);  // untouched until saved
  uint32_t heard = 0;
  // Connected just before the save and limited to folder changes, so heard can only be set by what
  // the save does to the store.
  sigc::connection c = store.listenList([&](const chat::ListChange& ch) { heard |= ch.list; }, chat::change::folders);
  ASSERT_TRUE(press("kv-folders-save"));
  ASSERT_TRUE(until([&] { return store.folders.size() == 3u; }));
  // The listener writes to a local by reference, so it has to be gone before the test body
  // returns.
  c.disconnect();
  EXPECT_TRUE(heard & chat::change::folders);
  const json sent = json::parse(fp.requestsTo("PUT", "/chat/v1/folders").at(0).body);
  ASSERT_EQ(sent["items"].size(), 3u);
  EXPECT_EQ(sent["items"][0]["id"], 1);
  // A new folder is sent without an id; the one found in the store afterwards comes with the
  // reply.
  EXPECT_FALSE(sent["items"][2].contains("id"));
  EXPECT_EQ(sent["items"][2]["rules"], (json{{"types", {"private"}}, {"exclude_read", false}, {"exclude_archived", true}}));
  EXPECT_TRUE(store.folders[2].id.has_value());
  ASSERT_TRUE(until([&] { return window.nav.currentPage() != p; }));
}

TEST_F(FoldersTest, TheEditPageRefusesAnEmptyFolderAndReplacesTheEdited) {
  FoldersPage* p = open();
  // The task lasts as long as the edit page is open, so it is detached, not awaited.
  detach(p->_edit(0));
  window.nav.finishTransition();
  auto* edit = dynamic_cast<folders_page::_FolderEditPage*>(window.nav.currentPage());
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(shows("编辑分组"));
  // Folder A has "group" as its only kind, so switching it off leaves neither a kind nor a chat
  // and Done must refuse.
  edit->state().setType("group", false);
  ASSERT_TRUE(press("kv-folder-done"));
  EXPECT_EQ(snack(), "填个名字,并至少选一类会话或一个会话");
  EXPECT_EQ(window.nav.currentPage(), edit);
  screenshot("chat_folder_edit");
  edit->state().setType("channel", true);
  EXPECT_TRUE(retype(dynamic_cast<KvField*>(widget_texts::ofClass(window.win, "kv-folder-name").at(0)), "频道们"));
  ASSERT_TRUE(press("kv-folder-done"));
  window.nav.finishTransition();
  ASSERT_TRUE(until([&] { return p->state().items[0].title == "频道们"; }));
  EXPECT_TRUE(p->state().dirty);
  // The edit has reached only the page's working list; the store changes when that list is saved.
  EXPECT_EQ(store.folders[0].title, "A");
  // Leaving without saving keeps the store's list.
  window.nav.pop();
  test_window::settle();
  EXPECT_EQ(store.folders[0].title, "A");
  EXPECT_EQ(fp.requestsTo("PUT", "/chat/v1/folders").size(), 0u);
}

TEST_F(FoldersTest, TheRuleSwitchesShowEachTapAndTheFolderTakesWhatTheyShow) {
  FoldersPage* p = open();
  ASSERT_TRUE(press("kv-folder-new"));
  window.nav.finishTransition();
  ASSERT_TRUE(until([&] { return shows("新建分组") && one("kv-folder-unread") != nullptr; }));
  EXPECT_TRUE(retype(one("kv-folder-name"), "未读群"));
  ASSERT_TRUE(tap(widget_texts::ofClass(window.win, "kv-folder-kind").at(3)));  // 群组
  // Looked up again on each call, so a switch rebuilt after a tap is still found.
  auto unread = [&] { return dynamic_cast<KvSwitch*>(one("kv-folder-unread")); };
  auto muted = [&] { return dynamic_cast<KvSwitch*>(one("kv-folder-muted")); };
  // Three taps from off give on, off, on, so the folder must end with exclude_read true.
  for (bool want : {true, false, true}) {
    ASSERT_TRUE(tap(unread()));
    EXPECT_EQ(unread()->value(), want);
  }
  ASSERT_TRUE(tap(muted()));
  EXPECT_TRUE(muted()->value());
  screenshot("chat_folder_rules");
  ASSERT_TRUE(press("kv-folder-done"));
  window.nav.finishTransition();
  ASSERT_TRUE(until([&] { return p->state().items.size() == 3u; }));
  EXPECT_EQ(p->state().items.back().title, "未读群");
  // The dump and parse turn the rules into the json type of the expected value. exclude_archived
  // is true though no switch for it was tapped.
  EXPECT_EQ(json::parse(p->state().items.back().rules.dump()),
            (json{{"types", {"group"}}, {"include", json::array()}, {"exclude", json::array()}, {"exclude_muted", true},
                  {"exclude_read", true}, {"exclude_archived", true}}));
}

}  // namespace
}  // namespace chat_test
