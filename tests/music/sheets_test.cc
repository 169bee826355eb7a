// The shared music sheets over the fake platform: the track menu's rows by what the track
// has and its "next"; report bodies (the infringement complaint's 6 characters, an empty
// note left out); adding to a playlist (all present, create then add, signed out,
// dismissed); a tile not in its own list starts the list; an artist row; the release card's line.
#include <gtest/gtest.h>

#include "app/music/add_to_playlist.h"
#include "app/music/cards.h"
#include "app/music/common.h"
#include "app/session.h"
#include "player_fixture.h"
#include "shared/common/common.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using Actions = std::vector<std::string>;

// The first tests call plain functions; the others open sheets in a test window, work them with
// pointer and key events, and read the outcome from the texts shown, the player's queue and the
// fake's music model. A sheet call is a coroutine that ends when the user has answered or left, so
// a test detaches it, or keeps its result through start(), and then plays the user. The usual
// order is waitFor until the sheet shows, opened() to let its motion end, and then a press.
TEST(MusicMenus, RowsByTheTrackAndTheReleaseLine) {
  auto track = [](std::optional<music::MReleaseRef> r, std::optional<music::MArtistRef> a) {
    music::MTrack t;
    t.tid = "mt1";
    t.release = std::move(r);
    t.artist = std::move(a);
    return t;
  };
  const music::MReleaseRef album{"mr1", "夏", "album"};
  const music::MArtistRef artist{"ma1", "青柠"};
  // A row for the release or the artist needs an id that is not empty. A reference with an empty
  // id gives the same rows as no reference at all.
  struct Case {
    const char* name;
    music::MTrack t;
    Actions rows;
  } cases[] = {
      {"everything", track(album, artist), {"next", "playlist", "release", "artist", "share", "report"}},
      {"no release", track(std::nullopt, artist), {"next", "playlist", "artist", "share", "report"}},
      {"empty rid", track(music::MReleaseRef{"", "夏", "ep"}, artist), {"next", "playlist", "artist", "share", "report"}},
      {"empty aid", track(album, music::MArtistRef{"", "无名"}), {"next", "playlist", "release", "share", "report"}},
      {"neither", track(std::nullopt, music::MArtistRef{"", ""}), {"next", "playlist", "share", "report"}},
  };
  for (const Case& c : cases) EXPECT_EQ(common::trackMenuActions(c.t), c.rows) << c.name;

  music::MRelease r;
  r.kind = "ep";
  EXPECT_EQ(music::releaseCardLine(r), "EP");
  r.kind = "album";
  // Without a date the line is the kind alone; with one, the two are joined by a dot.
  r.releaseDate = "2026-05-01";
  EXPECT_EQ(music::releaseCardLine(r), "专辑 · 2026-05-01");
}

TEST(MusicMenus, ReportBodies) {
  // Characters are counted after trimming: 12345 with its blanks has five and fails, 出处邮箱ab has
  // six and passes. C101 needs no note at all.
  EXPECT_EQ(common::reportCheck("M301", " 12345 "), "版权投诉要留下出处和联系方式");
  EXPECT_EQ(common::reportCheck("M301", "出处邮箱ab"), std::nullopt);
  EXPECT_EQ(common::reportCheck("C101", ""), std::nullopt);
  // The pair is the note and the contact. M301 puts the trimmed text in both, while the other
  // codes here leave the contact empty.
  EXPECT_EQ(common::reportBody("M301", "  原作 a@b.cn "), std::make_pair(std::string("原作 a@b.cn"), std::string("原作 a@b.cn")));
  EXPECT_EQ(common::reportBody("M304", " 歌词不对 "), std::make_pair(std::string("歌词不对"), std::string()));
  EXPECT_EQ(common::reportBody("X999", ""), std::make_pair(std::string(), std::string()));
}

class MusicSheetsTest : public PlayerTest {
 protected:
  MusicSheetsTest() {
    kv_style::installTheme();
    session::setRootApi(&api);
    makePlayer();
    here_ = test_window::page("歌单页");
    detach(win.nav.push(here_));
    // Lets the pushed page finish its motion before a test opens a sheet from it.
    test_loop::advance(std::chrono::milliseconds(1000));
    test_window::settle();
  }
  // The window is settled before each look, because the checks read widgets and a change of state
  // may not have reached them yet.
  bool waitFor(const std::function<bool()>& done) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return done();
    });
  }
  void opened() {
    test_loop::advance(std::chrono::milliseconds(1000));  // the sheet's motion
    test_window::settle();
  }
  // Takes the last match, so with several widgets of a class the one latest in the tree is used.
  // Gives null when there is none, which callers must check before they follow the pointer.
  Gtk::Widget* one(const std::string& cls) {
    auto all = widget_texts::ofClass(win.win, cls);
    return all.empty() ? nullptr : all.back();
  }
  // Types over the open prompt's text and presses its ok, through the pointer and keys.
  void answer(const std::string& text) {
    // A failed ASSERT leaves this helper but not the test that called it, so the caller's next
    // checks still run.
    auto* field = dynamic_cast<KvLimitedField*>(one("kv-limited-field"));
    ASSERT_NE(field, nullptr);
    opened();
    ASSERT_TRUE(pointer::press(field->input()));
    // Selecting everything lets the new text replace the old, which matters when a test answers
    // the same prompt twice.
    pointer::key(win.win, GDK_KEY_a, GDK_CONTROL_MASK);
    // Typing nothing would leave the selected text standing, so an empty answer has to delete it.
    if (text.empty()) pointer::key(win.win, GDK_KEY_BackSpace);
    else pointer::type(win.win, text);
    test_window::settle();  // the frame the typed text brings, before the next press
    ASSERT_TRUE(pointer::press(*one("v-prompt-ok")));
    test_window::settle();
  }
  std::string playlist(const std::string& pid, const std::string& title, std::vector<std::string> tids) {
    // Written straight into the fake's model, where the brackets create the entry if the pid is
    // new.
    auto& pl = fp.model<area_music::Model>().playlists[pid];
    pl.pid = pid;
    pl.title = title;
    pl.ownerId = me.id;
    pl.tids = std::move(tids);
    return pid;
  }
  template <class T>
  std::shared_ptr<std::optional<T>> start(Task<T> t) {
    // Shared between the caller and the coroutine, which may write the result long after start()
    // has returned. It stays empty until the task is done.
    auto out = std::make_shared<std::optional<T>>();
    // The task and the holder are passed as parameters and not captured: parameters are kept in
    // the coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    detach([](Task<T> t, std::shared_ptr<std::optional<T>> out) -> Task<void> { *out = co_await std::move(t); }(std::move(t), out));
    return out;
  }
  test_window::Window win{420, 760};
  // Built from win, so it has to be declared after it.
  test_pages::Context pages{api, win};
  Gtk::Widget* here_ = nullptr;
};

TEST_F(MusicSheetsTest, TheTrackMenuAndATileOutsideItsList) {
  const music::TrackRef t = served("晚风");
  // The release gets kind album and an rid in any case, mr1 if the track had no release, so that
  // the release row appears and all six rows can be counted.
  t->release = music::MReleaseRef{t->release ? t->release->rid : "mr1", "夏", "album"};
  // Two other tracks are queued first, so that the insertion can be seen: the queue grows from 2
  // to 3, and the track stands right behind the current one.
  run(player->playContext({served("海边"), served("回家")}, "daily"));
  detach(common::showTrackMenu(pages.ctx, *here_, *player, t));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "查看专辑"); }));
  EXPECT_TRUE(widget_texts::shows(win.win, "查看音乐人"));
  EXPECT_EQ(widget_texts::ofClass(win.win, "music-track-menu-row").size(), 6u);
  opened();
  test_window::screenshot(win.win, "music_track_menu");
  ASSERT_TRUE(pointer::press(win.win, "下一首播放"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "已插到下一首"); }));
  ASSERT_EQ(player->queue().size(), 3u);
  EXPECT_EQ(player->queue()[size_t(player->index() + 1)]->tid, t->tid);

  // A tile whose track is not in its own list starts that list from its first entry.
  music::Tracks list = {offline("x1"), offline("x2")};
  win.host.closeTop();
  // A managed widget belongs to the container it is packed into, so these raw pointers need no
  // delete and hold as long as holder does.
  auto* tile = Gtk::make_managed<music::MTrackTile>(pages.ctx, *player, t, list, "search");
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  holder->pack_start(*tile, false, false);
  holder->show_all();
  detach(win.nav.push(holder));
  opened();
  ASSERT_TRUE(pointer::press(*tile, "晚风"));
  until([&] { return player->current() && player->current()->tid == "x1"; });
  // The context is the word given to the tile, and it replaces the daily of the earlier queue.
  EXPECT_EQ(player->context(), "search");

  // An artist row opens the artist.
  auto* artist = Gtk::make_managed<music::MArtistTile>(pages.ctx, "ma23456789ab", "青柠", "", "12 粉丝 · 3 首歌");
  holder->pack_start(*artist, false, false);
  artist->show_all();
  test_window::settle();
  EXPECT_TRUE(widget_texts::shows(*artist, "12 粉丝 · 3 首歌"));
  ASSERT_TRUE(pointer::press(*artist, "青柠"));
  ASSERT_TRUE(waitFor([&] { return win.nav.currentRouteName() == "/music/a/ma23456789ab"; }));
}

TEST_F(MusicSheetsTest, ReportsSendTheirBodies) {
  // A reference, so its size grows as reports reach the fake.
  const auto& reports = fp.model<area_music::Model>().reports;
  detach(common::reportSheet(*here_, "mt9", "track"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "举报理由"); }));
  opened();
  test_window::screenshot(win.win, "music_report_sheet");
  ASSERT_TRUE(pointer::press(win.win, "非原创且没有授权(侵权)"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "版权投诉"); }));
  answer("出处a@b.");  // six characters: sent as note and as contact
  ASSERT_TRUE(waitFor([&] { return reports.size() == 1; }));
  EXPECT_EQ(reports[0]["note"], "出处a@b.");
  EXPECT_EQ(reports[0]["contact"], "出处a@b.");
  EXPECT_EQ(reports[0]["reason_code"], "M301");
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "已收到,我们会尽快处理"); }));

  // Five characters are refused inside the prompt; another reason takes an empty note.
  detach(common::reportSheet(*here_, "mt9", "track"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "非原创且没有授权(侵权)"); }));
  opened();
  ASSERT_TRUE(pointer::press(win.win, "非原创且没有授权(侵权)"));
  ASSERT_TRUE(waitFor([&] { return one("kv-limited-field") != nullptr; }));
  // The outer blanks do not count, which leaves 出处a@b with five characters.
  answer(" 出处a@b ");
  EXPECT_TRUE(widget_texts::shows(win.win, "版权投诉要留下出处和联系方式"));
  // The refused prompt is still open and has sent nothing. Closing it here is why the next report
  // is the second one and not the third.
  win.host.closeTop();
  test_loop::advance(std::chrono::seconds(5));  // the first toast's time
  test_window::settle();
  detach(common::reportSheet(*here_, "mt9", "track"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "歌词违规"); }));
  opened();
  ASSERT_TRUE(pointer::press(win.win, "歌词违规"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "补充说明"); }));
  answer("");
  ASSERT_TRUE(waitFor([&] { return reports.size() == 2; }));
  EXPECT_FALSE(reports[1].contains("note"));
  EXPECT_FALSE(reports[1].contains("contact"));
  EXPECT_EQ(reports[1]["reason_code"], "M304");
}

TEST_F(MusicSheetsTest, AddingToAPlaylist) {
  const music::TrackRef t = served("晚风");
  // The playlist already holds the one track to be added, so picking it has nothing to add.
  playlist("mp0000000001", "通勤", {t->tid});
  auto added = start(add_to_playlist::addToPlaylistSheet(pages.ctx, *here_, {t->tid}));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "通勤"); }));
  EXPECT_TRUE(widget_texts::shows(win.win, "共 1 首"));
  EXPECT_TRUE(widget_texts::shows(win.win, "1 首"));
  opened();
  test_window::screenshot(win.win, "music_playlist_picker");
  ASSERT_TRUE(pointer::press(win.win, "通勤"));
  ASSERT_TRUE(waitFor([&] { return added->has_value(); }));
  // The first star opens the shared pointer and the second the optional. With one star the check
  // would ask whether there is a result, not what it is.
  EXPECT_FALSE(**added) << "all present";
  EXPECT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "这些歌已经在歌单里了"); }));
  test_loop::advance(std::chrono::seconds(5));  // the toast's time

  // "新建": the prompt, then the tracks go straight into the new playlist.
  auto made = start(add_to_playlist::addToPlaylistSheet(pages.ctx, *here_, {t->tid}));
  ASSERT_TRUE(waitFor([&] { return one("music-pick-new") != nullptr; }));
  opened();
  ASSERT_TRUE(pointer::press(*one("music-pick-new")));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "新建歌单"); }));
  // A blank name is refused with the prompt left open, so the next answer goes into the same
  // field. That name is trimmed before it is stored.
  answer("   ");
  EXPECT_TRUE(widget_texts::shows(win.win, "起个名字吧"));
  answer(" 夜跑 ");
  ASSERT_TRUE(waitFor([&] { return made->has_value(); }));
  EXPECT_TRUE(**made);
  bool found = false;
  // Looked up by title, because the test does not know the new playlist's pid. The flag stays
  // false if the title is missing or its tracks differ.
  for (const auto& [pid, pl] : fp.model<area_music::Model>().playlists)
    if (pl.title == "夜跑") found = pl.tids == std::vector<std::string>{t->tid};
  EXPECT_TRUE(found);
  EXPECT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "已加 1 首"); }));

  // Dismissed: false. No tracks: false at once.
  auto dismissed = start(add_to_playlist::addToPlaylistSheet(pages.ctx, *here_, {t->tid}));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "加到歌单"); }));
  win.host.closeTop();
  opened();
  ASSERT_TRUE(waitFor([&] { return dismissed->has_value(); }));
  EXPECT_FALSE(**dismissed);
  // run() comes back although nobody answers, so an empty list waits for no sheet.
  EXPECT_FALSE(run(add_to_playlist::addToPlaylistSheet(pages.ctx, *here_, {})));

  // Signed out and the sign-in left: false, and no sheet.
  test_loop::await(api.clearSession());
  // Taken before the call, so a greater depth means the sign-in page has been pushed. Popping that
  // page leaves without signing in.
  const size_t depth = win.nav.depth();
  auto out = start(add_to_playlist::addToPlaylistSheet(pages.ctx, *here_, {t->tid}));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() > depth; }));
  win.nav.pop();
  ASSERT_TRUE(waitFor([&] { return out->has_value(); }));
  EXPECT_FALSE(**out);
  // This is the text the picker showed in the first part of the test, so its absence means the
  // picker did not open.
  EXPECT_FALSE(widget_texts::shows(win.win, "共 1 首"));
}

}  // namespace
