// The composer, the post page, the edit history and the report and appeal flows in a real
// window against the fake forum: what each shows, what it sends, and how it closes.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <kvembed/channel.h>

#include <nlohmann/json.hpp>

#include "app/forum/api.h"
#include "app/forum/nav.h"
#include "app/forum/pages/compose_page.h"
#include "app/forum/pages/edits_page.h"
#include "app/forum/pages/post_list.h"
#include "app/forum/pages/post_page.h"
#include "app/forum/pages/profile_page.h"
#include "app/forum/post_text.h"
#include "app/forum/post_tile.h"
#include "app/forum/report.h"
#include "area_forum.h"
#include "area_uploads.h"
#include "support/pointer.h"
#include "runtime/channel.h"
#include "runtime/prefs.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/responsive.h"
#include "shared/common/common_text.h"
#include "shared/start/permission_helper.h"
#include "support/file_selector.h"
#include "support/page_test.h"
#include "support/temp_dir.h"

namespace {

using namespace forum;
using namespace std::chrono_literals;

// Drives the write pages by pointer and keyboard in one window, then reads the fake forum's
// request log to see what was sent. The constructor seeds a small thread that the tests share by
// post id. The helpers open a page, wait until it can be used and press what a user would press.
// Each wait matters, because pages load and take focus some time after they are opened.
class ForumWriteTest : public WindowTestOf<PlatformTest> {
 protected:
  // The thread is a chain: top, then mid, then child, with liked and fresh as child's two replies;
  // shut stands apart. The last number is an age, so fresh at 2 is newer than liked at 20. That
  // gives fresh, liked under "new", while liked's two likes put it first under "top". Changing the
  // parents or ages changes the orders and the ancestor count that the tests expect.
  ForumWriteTest() : WindowTestOf(800, 900, "首页") {
    me = signIn("customer", "我自己");
    other = fp.signedInUser("阿青").first;
    auto& m = fp.model<area_forum::Model>();
    m.usernames[me.id] = "me";
    m.usernames[other.id] = "aqing";
    const int64_t bob = fp.addUser({0, "13971000001", "Bob 本人", "customer"}).id;
    m.usernames[bob] = "bob";
    top = area_forum::addPost(fp, other.id, "楼主:周末包饺子", "", 50);
    mid = area_forum::addPost(fp, me.id, "我来,带韭菜", top, 40);
    child = area_forum::addPost(fp, other.id, "好,再带点醋", mid, 30);
    liked = area_forum::addPost(fp, me.id, "赞多的回复", child, 20);
    m.posts.at(liked).likes = {other.id, bob};
    fresh = area_forum::addPost(fp, bob, "新的回复", child, 2);
    shut = area_forum::addPost(fp, other.id, "只让我关注的人回复", "", 10);
    m.posts.at(shut).replyPolicy = "following";
    // The picker answers a picture the rationale was agreed for.
    prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::photos), true);
    channel::setMessenger(&plugins);
    // gdk_pixbuf_new hands over a reference, so the picture is released once the PNG is written.
    // From then on only the file's path is used, as the answer the picker gives.
    GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 640, 480);
    gdk_pixbuf_fill(pix, 0x3a86d9ff);
    photo = tmp.file("lake.png");
    EXPECT_TRUE(gdk_pixbuf_save(pix, photo.c_str(), "png", nullptr, nullptr));
    g_object_unref(pix);
    picker.picked = photo;
  }
  // This body runs before the members are destroyed, so the channel lets go of plugins while it is
  // still alive.
  ~ForumWriteTest() override {
    channel::setMessenger(nullptr);
    session::setRootApi(nullptr);
  }

  // Null when the page on top is of another type, so it doubles as the test for which page is
  // showing, both in waits and in asserts.
  template <class P>
  P* top_() {
    return dynamic_cast<P*>(win.nav.currentPage());
  }
  // The depth is read before opening, so the wait ends only when a page has really been pushed.
  // The task goes to the caller, who awaits it after the composer closes to get the post, or null
  // when nothing was sent. A gtest ASSERT needs a void function, so this one only EXPECTs and
  // callers check the pointer themselves.
  ComposePage* composer(nav::ComposeArgs args, Task<FPostPtr>& out) {
    const size_t depth = win.nav.depth();
    out = nav::openCompose(pages, std::move(args));
    EXPECT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1; }));
    return top_<ComposePage>();
  }
  // Typed into the composer's field, which has the keys.
  void type(ComposePage& page, const std::string& text) {
    // Key presses go to the focused widget, so text typed before the field has focus would be
    // lost. A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_TRUE(waitFor([&] { return page.textView().is_focus(); }));
    pointer::type(win.win, text);
    page.redrawNow();
  }
  bool shows(const std::string& t) { return widget_texts::shows(win.win, t); }
  // A row of a choice sheet by its label.
  bool choose(const std::string& label) {
    // Both kinds of choice row are searched. The label must equal one of the row's texts in full:
    // "1 小时" would not pick a row reading "11 小时".
    for (const char* cls : {"f-choice-row", "kv-choice-row"})
      for (Gtk::Widget* row : widget_texts::ofClass(win.win, cls))
        if (const auto t = widget_texts::texts(*row); std::find(t.begin(), t.end(), label) != t.end()) return tap(*row);
    return false;
  }
  // Into view (the wheel over its scroller while it is out of reach, as a user scrolls),
  // then a pointer press.
  bool tap(Gtk::Widget& w) {
    pointer::reveal(w);
    Gtk::Widget* sc = w.get_parent();
    while (sc && !dynamic_cast<Gtk::ScrolledWindow*>(sc)) sc = sc->get_parent();
    // whyNot gives an empty string once the pointer can reach the widget, and the wheel stops
    // there. The limit of 20 turns makes an unreachable widget end in a failed press rather than
    // an endless loop. A widget outside any scroller skips the loop.
    for (int turns = 0; sc && turns < 20 && !pointer::whyNot(w).empty(); ++turns) {
      test_window::wheel(*sc);
      test_window::settle();
    }
    const bool done = pointer::press(w);
    test_window::settle();
    return done;
  }
  bool click(const std::string& t) {
    // The second argument is where the text is looked for. Here it is the whole window, so sheets
    // and dialogs are covered as well as the page.
    const bool done = test_window::clickText(win.win, win.win, t);
    test_window::settle();
    return done;
  }
  void shot(const std::string& name) {
    test_window::settle();
    test_window::screenshot(win.win, "forum_write_" + name);
  }
  PostPage* openPost(const std::string& pid) {
    detach(nav::openPost(pages, pid));
    // The post and its replies arrive separately: first the page must hold its post, then its
    // pager must have loaded. Reading replyPids between the two could see an empty list.
    EXPECT_TRUE(waitFor([&] { return top_<PostPage>() && top_<PostPage>()->state().post(); }));
    PostPage* page = top_<PostPage>();
    EXPECT_TRUE(waitFor([&] { return page->state().pager()->loaded(); }));
    test_window::settle();
    return page;
  }
  std::vector<std::string> replyPids(PostPage& page) {
    std::vector<std::string> out;
    for (const auto& p : page.state().pager()->items()) out.push_back(p->pid);
    return out;
  }
  // Bodies come in the order they were sent, so the size counts requests and [0] is the first.
  // Refused requests count too. Each body must be JSON, since parse throws on anything else,
  // including an empty body.
  std::vector<nlohmann::json> bodies(const std::string& method, const std::string& path) {
    std::vector<nlohmann::json> out;
    for (const auto& r : fp.requestsTo(method, path)) out.push_back(nlohmann::json::parse(r.body));
    return out;
  }

  test_window::Animations off{false};
  kvembed::Messenger plugins;
  TempDir tmp;
  // Declared after plugins and tmp because it is built from both. Members are built in declaration
  // order and destroyed in reverse, so it also goes before them.
  file_selector::StandIn picker{plugins, tmp.path()};
  std::string photo;
  fake::User me, other;
  std::string top, mid, child, liked, fresh, shut;
};

// One composer is taken through its whole life, and each step builds on the draft left by the one
// before. The send button is the thread through it: off with nothing written, on with text, off
// while a picture uploads or has failed, on again when the failed one is removed.
TEST_F(ForumWriteTest, TheComposerWritesSuggestsPicturesPollsAndAsksBeforeLeaving) {
  Task<FPostPtr> result;
  ComposePage* page = composer({}, result);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(title(), "发帖");
  EXPECT_TRUE(shows("有什么新鲜事?"));
  EXPECT_TRUE(shows("所有人能回复"));
  // Nothing to send: 发布 is drawn off and a press does not reach it.
  EXPECT_TRUE(pointer::looksInsensitive(page->sendButton()));
  EXPECT_NE(pointer::whyNot(page->sendButton()), "");
  EXPECT_TRUE(waitFor([&] { return page->textView().is_focus(); }));
  // The send button sits inside the app bar, with room above and below.
  Gtk::Widget* bar = page->sendButton().get_parent();
  while (bar && !dynamic_cast<KvAppBar*>(bar)) bar = bar->get_parent();
  ASSERT_NE(bar, nullptr);
  int sx = 0, sy = 0;
  // This puts the button's top edge in the bar's own coordinates. With a bar 56 high and a button
  // 40 high, sy would have to be exactly 8: at least 8 above, and 8 + 40 = 48 = 56 - 8 below.
  ASSERT_TRUE(page->sendButton().translate_coordinates(*bar, 0, 0, sx, sy));
  EXPECT_GE(sy, 8);
  EXPECT_LE(sy + page->sendButton().get_allocated_height(), bar->get_allocated_height() - 8);
  shot("new_empty");

  // "@bo": after the pause, the people with a username; a tap puts "@bob " in.
  type(*page, "你好 @bo");
  ASSERT_TRUE(waitFor([&] { return !page->state().suggestions().empty(); }));
  page->redrawNow();
  EXPECT_TRUE(shows("@bob"));
  shot("suggestions");
  ASSERT_TRUE(click("Bob 本人"));
  auto buffer = page->textView().get_buffer();
  EXPECT_EQ(buffer->get_text(), "你好 @bob ");
  // Offsets count characters, not bytes: two Chinese characters, a space, "@bob" and a space make
  // 8, where the UTF-8 bytes would be 12. The cursor therefore stands after the inserted space,
  // ready for more typing.
  EXPECT_EQ(buffer->get_insert()->get_iter().get_offset(), 8);
  EXPECT_TRUE(page->state().suggestions().empty());
  EXPECT_FALSE(pointer::looksInsensitive(page->sendButton()));

  // Pictures: one uploads, one fails; the failed one blocks sending.
  auto* imageButton = dynamic_cast<Gtk::Button*>(test_window::findClass(*page, "f-compose-image-button"));
  ASSERT_NE(imageButton, nullptr);
  // The answer is held back for 300 ms so that the uploading state lasts long enough to be seen.
  // It applies once, so the second upload is not delayed.
  fp.fault("POST", "/upload", fake::Fault::lateHead(300ms).times(1));
  ASSERT_TRUE(tap(*imageButton));
  ASSERT_TRUE(waitFor([&] { return !widget_texts::ofClass(*page, "f-compose-image-uploading").empty(); }));
  EXPECT_FALSE(page->sendButton().get_sensitive());
  shot("image_uploading");
  ASSERT_TRUE(waitFor([&] { return !widget_texts::ofClass(*page, "f-compose-image-done").empty(); }));
  // Set only after the first picture is done, so the one failure falls on the second upload.
  fp.model<area_uploads::Model>().failImages = 1;
  ASSERT_TRUE(tap(*imageButton));
  ASSERT_TRUE(waitFor([&] { return !widget_texts::ofClass(*page, "f-compose-image-failed").empty(); }));
  EXPECT_TRUE(shows("图片存储暂时不可用"));
  EXPECT_FALSE(page->sendButton().get_sensitive());
  shot("images_done_and_failed");
  auto removers = widget_texts::ofClass(*page, "f-compose-image-remove");
  ASSERT_EQ(removers.size(), 2u);
  // The removers follow the order of the pictures, so [1] belongs to the failed one. Removing it
  // leaves the finished picture in place and is enough to free the send button.
  ASSERT_TRUE(tap(*removers[1]));
  page->redrawNow();
  EXPECT_TRUE(page->sendButton().get_sensitive());

  // A poll: three options, "a" removed, the inputs keep "b" and "c".
  ASSERT_TRUE(tap(*test_window::findClass(*page, "f-compose-poll-button")));
  page->redrawNow();
  ASSERT_TRUE(tap(*test_window::findClass(*page, "f-poll-add")));
  page->redrawNow();
  // Searches the page again on each call, because removing an option changes which entries exist.
  auto options = [&] {
    std::vector<std::string> out;
    for (Gtk::Widget* w : widget_texts::ofClass(*page, "f-poll-option")) out.push_back(dynamic_cast<Gtk::Entry*>(w)->get_text());
    return out;
  };
  auto fields = widget_texts::ofClass(*page, "f-poll-option");
  // The poll opens with two options, and one press on add makes three.
  ASSERT_EQ(fields.size(), 3u);
  const char* typed[] = {"a", "b", "c"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(tap(*fields[i]));
    pointer::type(win.win, typed[i]);
  }
  page->redrawNow();
  EXPECT_EQ(options(), (std::vector<std::string>{"a", "b", "c"}));
  shot("poll");
  // The remove button is reached through the row: the entry's parent is the box that holds both,
  // and the icon button in it is the one to press.
  auto* removeA = dynamic_cast<Gtk::Widget*>(fields[0]->get_parent());
  ASSERT_NE(removeA, nullptr);
  for (Gtk::Widget* w : dynamic_cast<Gtk::Box*>(removeA)->get_children())
    if (auto* b = dynamic_cast<KvIconButton*>(w)) {
      ASSERT_TRUE(tap(*b));
    }
  page->redrawNow();
  EXPECT_EQ(options(), (std::vector<std::string>{"b", "c"}));
  // The placeholder follows the position, not the entry's history: "b" was second, and with "a"
  // gone its field is numbered 1.
  EXPECT_EQ(dynamic_cast<KvField*>(widget_texts::ofClass(*page, "f-poll-option")[0])->get_placeholder_text(), "第 1 项");

  // The two sheets.
  detach(page->_pickPollDuration());
  ASSERT_TRUE(waitFor([&] { return shows("投票多久结束"); }));
  shot("duration_sheet");
  ASSERT_TRUE(choose("1 小时"));
  page->redrawNow();
  EXPECT_EQ(page->state().draft().poll->minutes, 60);
  EXPECT_TRUE(shows("1 小时"));
  detach(page->_pickReplyPolicy());
  ASSERT_TRUE(waitFor([&] { return shows("谁能回复"); }));
  shot("policy_sheet");
  ASSERT_TRUE(choose("我关注的人"));
  page->redrawNow();
  EXPECT_TRUE(shows("我关注的人能回复"));

  // Escape asks as back does; 取消 stays, 不发了 closes with nothing.
  test_window::sendKey(win.win, GDK_KEY_Escape);
  ASSERT_TRUE(waitFor([&] { return shows("不发了?"); }));
  EXPECT_TRUE(shows("写的内容不会留着。"));
  shot("leave_dialog");
  ASSERT_TRUE(click("取消"));
  EXPECT_EQ(top_<ComposePage>(), page);
  detach(win.nav.maybePop());
  ASSERT_TRUE(waitFor([&] { return shows("不发了?"); }));
  ASSERT_TRUE(click("不发了"));
  // Null tells the opener that no post was made. The draft had text, a picture and a poll by now,
  // so the empty request list shows that leaving sent none of it as a post.
  EXPECT_EQ(test_loop::await(std::move(result)), nullptr);
  EXPECT_TRUE(fp.requestsTo("POST", "/forum/v1/posts").empty());
}

// Runs the same checks over a table with one row for each way to open the composer. Origin and own
// are loaded through the API first, because the arguments take loaded posts and not just ids.
TEST_F(ForumWriteTest, TheComposersModesShowTheirOriginsAndNotes) {
  const FPostPtr origin = run(nav::forumApi().post(top)).post;
  const std::string mine = area_forum::addPost(fp, me.id, "我能改的帖子");
  const FPostPtr own = run(nav::forumApi().post(mine)).post;
  struct Row {
    const char* name;
    nav::ComposeArgs args;
    std::vector<std::string> shown, hidden;
  };
  const std::vector<Row> rows = {
      {"reply", {.origin = origin, .replyToPid = top}, {"回复这条", "说点什么…"}, {"所有人能回复"}},
      {"quote", {.origin = origin, .quotePid = top}, {"引用这条", "发布", "所有人能回复"}, {}},
      {"edit", {.edit = own}, {"改一下", "保存", "发出后 30 分钟内能改,最多 5 次;旧的正文会留在编辑历史里,图片和投票改不了。"},
       {"所有人能回复", "有什么新鲜事?"}},
      {"card", {.card = Json{{"type", "video"}, {"id", "sv1"}}}, {"带一张视频卡片", "发帖"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Task<FPostPtr> result;
    // The arguments are taken by value, so each row keeps its own copy, which the checks below
    // still read.
    ComposePage* page = composer(row.args, result);
    ASSERT_NE(page, nullptr);
    page->redrawNow();
    test_window::settle();
    for (const auto& t : row.shown) EXPECT_TRUE(shows(t)) << t;
    // The origin as a tile without its actions.
    Gtk::Widget* box = test_window::findClass(*page, "f-compose-origin");
    EXPECT_EQ(box != nullptr, row.args.origin != nullptr);
    if (box) {
      EXPECT_NE(test_window::findClass(*box, "f-post-tile"), nullptr);
    }
    // Looked for in the page only, while the texts that must show are looked for in the whole
    // window. Words elsewhere in the window do not count against the composer.
    for (const auto& t : row.hidden) EXPECT_FALSE(widget_texts::shows(*page, t)) << t;
    shot(std::string("mode_") + row.name);
    // Replies and quotes start clean and close at once; an edit or a card asks.
    detach(win.nav.maybePop());
    if (row.args.edit || row.args.card) {
      ASSERT_TRUE(waitFor([&] { return shows("不发了?"); }));
      ASSERT_TRUE(click("不发了"));
    }
    // Waiting for the result also makes sure this composer has closed before the next row opens
    // one and compares depths.
    EXPECT_EQ(test_loop::await(std::move(result)), nullptr);
  }
}

// Starts at child, the middle of the thread, so that ancestors and replies both show. This page
// stays open to the end, and the counts taken along the way tell which actions fetched again and
// which only changed what was already loaded.
TEST_F(ForumWriteTest, ThePostPageShowsTheThreadSortsAndTakesReplies) {
  PostPage* page = openPost(child);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(title(), "帖子");
  EXPECT_EQ(win.nav.currentRouteName(), "/forum/p/" + child);
  // The two ancestors are top and mid.
  EXPECT_EQ(widget_texts::ofClass(*page, "f-post-ancestor").size(), 2u);
  EXPECT_NE(test_window::findClass(*page, "f-post-detail"), nullptr);
  EXPECT_EQ(replyPids(*page), (std::vector<std::string>{liked, fresh}));  // 热门 first
  EXPECT_TRUE(shows("说点什么…"));
  shot("post_page");
  // One view, without a device id when signed in.
  ASSERT_TRUE(waitFor([&] { return bodies("POST", "/forum/v1/posts/views").size() == 1; }));
  // Compared as a whole object, so a device_id key beside the pids would fail here.
  EXPECT_EQ(bodies("POST", "/forum/v1/posts/views")[0], (nlohmann::json{{"pids", {child}}}));

  // 热门 again: nothing; 最新: the replies only, newest first.
  const size_t posts = fp.requestsTo("GET", "/forum/v1/posts/" + child).size();
  const size_t replies = fp.requestsTo("GET", "/forum/v1/posts/" + child + "/replies").size();
  page->_setSort("top");
  test_window::settle();
  EXPECT_EQ(fp.requestsTo("GET", "/forum/v1/posts/" + child + "/replies").size(), replies);
  ASSERT_TRUE(click("最新"));
  ASSERT_TRUE(waitFor([&] { return page->state().pager()->loaded() && replyPids(*page).size() == 2; }));
  EXPECT_EQ(replyPids(*page), (std::vector<std::string>{fresh, liked}));
  EXPECT_EQ(fp.requestsTo("GET", "/forum/v1/posts/" + child + "/replies").back().rawQuery, "sort=new");
  EXPECT_EQ(fp.requestsTo("GET", "/forum/v1/posts/" + child).size(), posts);

  // A reply from the bar lands on top and the count rises by one, in either order.
  for (const char* sort : {"new", "top"}) {
    SCOPED_TRACE(sort);
    page->_setSort(sort);
    ASSERT_TRUE(waitFor([&] { return page->state().pager()->loaded() && !replyPids(*page).empty(); }));
    const int64_t count = page->state().post()->counts.replies;
    // The task is held while the composer is open and awaited only after the press on send. When
    // it ends, the composer has closed and the page already shows the new reply.
    Task<void> replying = page->_reply(page->state().post());
    ASSERT_TRUE(waitFor([&] { return top_<ComposePage>() != nullptr; }));
    ComposePage* c = top_<ComposePage>();
    EXPECT_TRUE(shows("回复这条"));
    type(*c, std::string("我也来 ") + sort);
    ASSERT_TRUE(tap(c->sendButton()));
    test_loop::await(std::move(replying));
    ASSERT_EQ(top_<PostPage>(), page);
    EXPECT_EQ(page->state().post()->counts.replies, count + 1);
    ASSERT_FALSE(page->state().pager()->items().empty());
    EXPECT_EQ(page->state().pager()->items()[0]->text, std::string("我也来 ") + sort);
  }
  const auto sent = bodies("POST", "/forum/v1/posts");
  ASSERT_EQ(sent.size(), 2u);
  // A reply leaves the policy out altogether rather than sending a default.
  EXPECT_FALSE(sent[0].contains("reply_policy"));
  EXPECT_EQ(sent[0]["reply_to_pid"], child);

  // A reply deleted from its tile leaves the list without a reload.
  const size_t loads = fp.requestsTo("GET", "/forum/v1/posts/" + child + "/replies").size();
  page->redrawNow();
  test_window::settle();
  PostTile* mineTile = nullptr;
  // The tile is found by its post's id, because its place in the list has moved with the two new
  // replies.
  for (Gtk::Widget* w : widget_texts::ofClass(*page->list(), "f-post-tile"))
    if (auto* t = dynamic_cast<PostTile*>(w); t && t->post()->pid == liked) mineTile = t;
  ASSERT_NE(mineTile, nullptr);
  detach(mineTile->_onMenu("delete"));
  ASSERT_TRUE(waitFor([&] { return shows("删掉这条帖子?"); }));
  ASSERT_TRUE(click("删除"));
  ASSERT_TRUE(waitFor([&] {
    const auto pids = replyPids(*page);
    return std::find(pids.begin(), pids.end(), liked) == pids.end();
  }));
  EXPECT_EQ(fp.requestsTo("GET", "/forum/v1/posts/" + child + "/replies").size(), loads);

  // Deleting the post itself closes the page.
  PostPage* own = openPost(mid);
  auto* detail = dynamic_cast<PostTile*>(test_window::findClass(*own, "f-post-detail"));
  ASSERT_NE(detail, nullptr);
  const size_t depth = win.nav.depth();
  detach(detail->_onMenu("delete"));
  ASSERT_TRUE(waitFor([&] { return shows("删掉这条帖子?"); }));
  ASSERT_TRUE(click("删除"));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth - 1; }));
  EXPECT_EQ(top_<PostPage>(), page);
}

TEST_F(ForumWriteTest, ASavedEditShowsAtOnceWithoutAReload) {
  // The age of 2 keeps the post well inside the 30 minutes in which it can be edited.
  const std::string mine = area_forum::addPost(fp, me.id, "原来的话", "", 2);
  PostPage* page = openPost(mine);
  auto* detail = dynamic_cast<PostTile*>(test_window::findClass(*page, "f-post-detail"));
  ASSERT_NE(detail, nullptr);
  EXPECT_FALSE(shows("已编辑"));
  const size_t loads = fp.requestsTo("GET", "/forum/v1/posts/" + mine).size();
  // Finds the tile afresh each time, so it stays right if the edit replaces the tile. The words
  // are read from the Pango layout that draws them, and no tile or no layout reads as an empty
  // string.
  auto shownText = [&]() -> std::string {
    Gtk::Widget* tile = test_window::findClass(*page, "f-post-detail");
    auto* text = tile ? dynamic_cast<PostText*>(test_window::findClass(*tile, "f-post-text")) : nullptr;
    return text && text->layout() ? pango_layout_get_text(text->layout()) : "";
  };
  EXPECT_EQ(shownText(), "原来的话");
  ASSERT_TRUE(pointer::press(*test_window::findClass(*detail, "f-more")));
  // Waits for another row of the same menu, as a sign that the menu is open before a row is
  // chosen.
  ASSERT_TRUE(waitFor([&] { return shows("对下架申诉"); }));
  ASSERT_TRUE(choose("编辑"));
  ComposePage* c = nullptr;
  // The pointer is set inside the condition, so once the wait succeeds c is the composer and its
  // field has the keys.
  ASSERT_TRUE(waitFor([&] { return (c = top_<ComposePage>()) && c->textView().is_focus(); }));
  // The old words selected, the new typed over them.
  auto buffer = c->textView().get_buffer();
  // With everything selected, the first key replaces the old text. Without this the new words
  // would be added to it and the PATCH body would differ.
  buffer->select_range(buffer->begin(), buffer->end());
  pointer::type(win.win, "new words");
  ASSERT_TRUE(waitFor([&] { return c->sendButton().get_sensitive(); }));
  ASSERT_TRUE(pointer::press(c->sendButton()));
  ASSERT_TRUE(waitFor([&] { return top_<PostPage>() == page; }));
  // Exactly one PATCH with the text alone: the reply policy and pictures are not sent with an
  // edit.
  EXPECT_EQ(bodies("PATCH", "/forum/v1/posts/" + mine), (std::vector<nlohmann::json>{{{"text", "new words"}}}));
  // The detail tile draws the saved words at once (a post's text is drawn, not a label).
  EXPECT_TRUE(waitFor([&] { return shownText() == "new words" && shows("已编辑"); }));
  EXPECT_EQ(page->state().post()->editCount, 1);
  EXPECT_EQ(fp.requestsTo("GET", "/forum/v1/posts/" + mine).size(), loads);
  shot("edit_shown");
  // The detail form's "@username" opens the author's profile.
  ASSERT_TRUE(test_window::clickText(win.win, *test_window::findClass(*page, "f-post-detail"), "@me"));
  EXPECT_TRUE(waitFor([&] { return dynamic_cast<ForumProfilePage*>(win.nav.currentPage()) != nullptr; }));
}

TEST_F(ForumWriteTest, ThePostPageShutBarFailuresAndViews) {
  // Only the people the author follows may reply.
  PostPage* page = openPost(shut);
  EXPECT_TRUE(shows("只有我关注的人能回复"));
  EXPECT_TRUE(shows("还没有人回复"));
  // The text for an empty list drops its invitation to write when the viewer may not reply, so the
  // longer wording must be absent while the shorter one shows.
  EXPECT_FALSE(shows("还没有人回复,来说第一句"));
  auto* send = dynamic_cast<Gtk::Button*>(test_window::findClass(*page, "f-reply-send"));
  ASSERT_NE(send, nullptr);
  EXPECT_FALSE(send->get_sensitive());
  EXPECT_EQ(send->get_tooltip_text(), "只有我关注的人能回复");
  ASSERT_TRUE(tap(*test_window::findClass(*page, "f-reply-field")));
  ASSERT_TRUE(waitFor([&] { return shows("这条帖子只有我关注的人能回复"); }));
  shot("shut_bar");
  win.nav.pop();
  test_window::settle();

  // A 503: the service's words and no retry; no view counted.
  fp.clearRequests();
  fp.fault("GET", "/forum/v1/posts/" + top, fake::Fault::reply(503, R"({"detail":"论坛维护中"})").times(1));
  detach(nav::openPost(pages, top));
  ASSERT_TRUE(waitFor([&] { return shows("论坛维护中"); }));
  EXPECT_FALSE(shows("重试"));
  win.nav.pop();
  test_window::settle();

  // Another failure: a retry loads the post and counts one view.
  fp.fault("GET", "/forum/v1/posts/" + top, fake::Fault::reply(500, R"({"detail":"坏了"})").times(1));
  detach(nav::openPost(pages, top));
  ASSERT_TRUE(waitFor([&] { return shows("重试"); }));
  EXPECT_TRUE(bodies("POST", "/forum/v1/posts/views").empty());
  ASSERT_TRUE(click("重试"));
  ASSERT_TRUE(waitFor([&] { return top_<PostPage>() && top_<PostPage>()->state().post(); }));
  ASSERT_TRUE(waitFor([&] { return bodies("POST", "/forum/v1/posts/views").size() == 1; }));
  win.nav.pop();
  test_window::settle();

  // Signed out, the view carries the forum's device id.
  run(api.clearSession());
  // Cleared after signing out, so requests made by the sign-out itself are left out of the count.
  fp.clearRequests();
  openPost(top);
  ASSERT_TRUE(waitFor([&] { return bodies("POST", "/forum/v1/posts/views").size() == 1; }));
  const auto view = bodies("POST", "/forum/v1/posts/views")[0];
  EXPECT_EQ(view["pids"], nlohmann::json::array({top}));
  // value gives "" when the key is absent, so that case shows as a size of 0 instead of an
  // exception.
  EXPECT_EQ(view.value("device_id", "").size(), 32u);
}

TEST_F(ForumWriteTest, TheEditHistoryInItsShapes) {
  auto& post = fp.model<area_forum::Model>().posts.at(top);
  char stamp[32];
  const std::time_t hourAgo = std::time(nullptr) - 3600;
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&hourAgo));
  // The hour is early in the UTC day, but the date is far from a new year, so the label reads 2001
  // in every time zone.
  post.edits.push_back({{"text", "那年的版本"}, {"created_at", "2001-03-05T01:07:00Z"}});
  post.edits.push_back({{"text", "今年的版本"}, {"created_at", stamp}});
  post.edits.push_back({{"text", "没有时间的版本"}, {"created_at", nlohmann::json()}});
  detach(nav::openEdits(pages, top));
  ASSERT_TRUE(waitFor([&] { return top_<EditsPage>() && top_<EditsPage>()->edits(); }));
  test_window::settle();
  EXPECT_EQ(title(), "编辑历史");
  EXPECT_TRUE(shows("每次改动前的正文都留着,从旧到新。"));
  // Oldest first; an earlier year shows its year, this year none; no time, the text alone.
  const auto times = widget_texts::ofClass(win.win, "f-edit-time");
  // Three versions but two times: the one whose created_at is null keeps its text and has no time
  // label.
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(times[0])->get_text().find("2001年"), 0u);
  EXPECT_EQ(std::string(dynamic_cast<Gtk::Label*>(times[1])->get_text()).find("年"), std::string::npos);
  EXPECT_EQ(widget_texts::ofClass(win.win, "f-edit-text").size(), 3u);
  shot("edits");
  win.nav.pop();
  test_window::settle();

  // An empty list, bare or under "items".
  for (const char* reply : {"[]", R"({"items":[]})"}) {
    SCOPED_TRACE(reply);
    fp.fault("GET", "/forum/v1/posts/" + top + "/edits", fake::Fault::reply(200, reply).times(1));
    detach(nav::openEdits(pages, top));
    ASSERT_TRUE(waitFor([&] { return top_<EditsPage>() && top_<EditsPage>()->edits(); }));
    test_window::settle();
    EXPECT_TRUE(shows("这条帖子没有改过"));
    EXPECT_TRUE(shows("每次改动前的正文都留着,从旧到新。"));
    win.nav.pop();
    test_window::settle();
  }
}

TEST_F(ForumWriteTest, ReportAndAppealSendWhatWasChosen) {
  auto* anchor = Gtk::make_managed<Gtk::Label>("帖子");
  Gtk::Widget& shown = show(anchor);
  (void)shown;
  auto reports = [&] { return bodies("POST", "/forum/v1/reports"); };

  // "诈骗": no note dialog, an empty note.
  Task<void> flow = report::reportForumPost(pages, *anchor, top);
  ASSERT_TRUE(waitFor([&] { return shows("为什么举报?"); }));
  EXPECT_TRUE(shows("其他(要写说明)"));
  shot("report_sheet");
  ASSERT_TRUE(choose("诈骗"));
  test_loop::await(std::move(flow));
  // The empty note is sent as an empty string, not left out.
  EXPECT_EQ(reports(), (std::vector<nlohmann::json>{{{"pid", top}, {"reason_code", "C103"}, {"note", ""}}}));
  ASSERT_TRUE(waitFor([&] { return shows("已举报,我们会尽快处理"); }));

  // "其他": the note, trimmed; cancelled, nothing.
  win.host.clearSnackbars();
  for (const bool submit : {true, false}) {
    Task<void> other = report::reportForumPost(pages, *anchor, top);
    ASSERT_TRUE(waitFor([&] { return shows("为什么举报?"); }));
    // The reasons' last row sits under the card's bottom edge, out of the pointer's reach on
    // this window however the sheet scrolls (left to the sheet's owner); a user gets there
    // with the keyboard: the row focused, Return.
    Gtk::Widget* otherRow = nullptr;
    for (Gtk::Widget* row : widget_texts::ofClass(win.win, "f-choice-row"))
      if (widget_texts::shows(*row, "其他(要写说明)")) otherRow = row;
    ASSERT_NE(otherRow, nullptr);
    otherRow->grab_focus();
    test_window::settle();  // the sheet scrolls to its focused row first
    pointer::key(win.win, GDK_KEY_Return);
    ASSERT_TRUE(waitFor([&] { return shows("说明一下"); }));
    // If the first widget with the class is not itself an entry, the cast gives null and the shown
    // entries of the window are searched instead.
    auto* field = dynamic_cast<Gtk::Entry*>(test_window::findClass(win.win, "kv-field"));
    if (!field)
      for (Gtk::Widget* w : widget_texts::shown(win.win))
        if (auto* e = dynamic_cast<Gtk::Entry*>(w)) field = e;
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitFor([&] { return pointer::focus(win.win) == field; }));
    pointer::type(win.win, "  spam ring  ");
    test_window::settle();
    if (submit) shot("report_note_dialog");
    ASSERT_TRUE(click(submit ? "提交" : "取消"));
    test_loop::await(std::move(other));
  }
  // The first report and the submitted note make 2; the cancelled pass typed the same note and
  // added nothing.
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[1]["note"], "spam ring");
  EXPECT_EQ(reports()[1]["reason_code"], "X999");

  // An appeal of blanks sends nothing; a real one goes once, the second is refused.
  const std::string removed = area_forum::addPost(fp, me.id, "被下架的");
  fp.model<area_forum::Model>().posts.at(removed).hiddenReason = "removed";
  const char* said[] = {"   ", "我没有违规", "再申诉一次"};
  // The three texts run in order on one post: the blank one stops before any request, the second
  // is accepted, and the third meets an appeal already made.
  for (const char* text : said) {
    Task<void> appeal = report::appealForumPost(pages, *anchor, removed);
    ASSERT_TRUE(waitFor([&] { return shows("申诉"); }));
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<Gtk::TextView*>(pointer::focus(win.win)) != nullptr; }));
    pointer::type(win.win, text);
    test_window::settle();
    if (std::string(text) == "我没有违规") shot("appeal_dialog");
    ASSERT_TRUE(click("提交"));
    test_loop::await(std::move(appeal));
    test_window::settle();
  }
  const auto appeals = bodies("POST", "/forum/v1/posts/" + removed + "/appeal");
  // Two requests for three tries: the refused appeal did reach the service, and only the blank one
  // was held back.
  ASSERT_EQ(appeals.size(), 2u);
  EXPECT_EQ(appeals[0], (nlohmann::json{{"text", "我没有违规"}}));
  // Snackbars queue: the first answer's shows first.
  EXPECT_TRUE(waitFor([&] { return shows("申诉已提交,会换一个人复核") || shows("已经申诉过了,只能申诉一次"); }));

  // Signed out: the sign-in page comes first.
  run(api.clearSession());
  const size_t depth = win.nav.depth();
  Task<void> signedOut = report::reportForumPost(pages, *anchor, top);
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1; }));
  EXPECT_FALSE(shows("为什么举报?"));
  // Leaving the sign-in page without signing in is what lets the flow end. The report count stays
  // at 2, so nothing was sent on the way out.
  win.nav.pop();
  test_loop::await(std::move(signedOut));
  EXPECT_EQ(reports().size(), 2u);
}

}  // namespace
