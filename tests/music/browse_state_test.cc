// The browse pages' rules without a window: page-number cursors, the search history over
// a real preference store, the formula's rows in the reply's order, release numbering
// and the lines the lists print, the playlist owner test, its menu and its moves.
#include <gtest/gtest.h>

#include "app/music/pages/browse_state.h"
#include "app/music/pages/search_state.h"
#include "runtime/prefs.h"
#include "support/temp_dir.h"

namespace {

using music::Json;

TEST(MusicBrowseState, PageNumberCursors) {
  struct Case {
    // The cursor as the pager holds it, and the page that it should ask for. No cursor, an empty
    // one, and one that is not a plain whole number of 0 or more all give page 0, so a bad cursor
    // starts the list again and does not fail.
    std::optional<std::string> cursor;
    int64_t page;
  } cases[] = {{std::nullopt, 0}, {"", 0}, {"0", 0}, {"3", 3}, {"x1", 0}, {"-2", 0}, {"1.5", 0}};
  for (const Case& c : cases) EXPECT_EQ(music::pageOfCursor(c.cursor), c.page) << c.cursor.value_or("(none)");
  // Only a literal true goes on; the reply's own cursor is not read.
  EXPECT_EQ(music::nextPageCursor(2, Json{{"has_more", true}, {"next_cursor", "zz"}}), "3");
  // No cursor in return means that the list has ended. The text "true" ends it just as a missing
  // has_more does. Where the list goes on, the next page is the current one plus one, as a text
  // that pageOfCursor can read back: 2 gives "3".
  EXPECT_EQ(music::nextPageCursor(2, Json{{"has_more", "true"}}), std::nullopt);
  EXPECT_EQ(music::nextPageCursor(0, Json{{"next_cursor", "1"}}), std::nullopt);
}

TEST(MusicBrowseState, SearchHistory) {
  // Declared before the store, so it is destroyed after it, and the directory goes away once the
  // store is done with its file.
  TempDir dir;
  prefs::Store store(dir.path() + "/prefs.sqlite");
  store.setString(music::kSearchHistoryKey, "not a list");
  music::MusicSearchState s(store);
  s.loadHistory();
  EXPECT_TRUE(s.history().empty()) << "a mistyped value reads as no history";
  // A blank query is refused before anything changes: no history entry, and the count of searches
  // stays at 0.
  EXPECT_EQ(s.submit("   "), std::nullopt);
  EXPECT_EQ(s.searches(), 0u);
  EXPECT_EQ(s.submit("  晚风 "), "晚风");
  EXPECT_EQ(s.query(), "晚风");
  s.submit("海边");
  s.submit("晚风");
  EXPECT_EQ(s.history(), (std::vector<std::string>{"晚风", "海边"})) << "moved to the front, not repeated";
  // Saved with each submit, not at the end, so the stored list equals the one in memory at this
  // point.
  EXPECT_EQ(store.getStringList(music::kSearchHistoryKey), s.history());
  // The history holds 晚风 and 海边 before the loop. 19 more make 21, one over the limit of 20, so 海边
  // falls out, 晚风 becomes the last and 词18 the first.
  for (int i = 0; i < 19; ++i) s.submit("词" + std::to_string(i));
  ASSERT_EQ(s.history().size(), 20u);
  EXPECT_EQ(s.history().back(), "晚风") << "the 21st query drops the oldest";
  EXPECT_EQ(s.history().front(), "词18");
  // Editing the field empty leaves the results; the history stays.
  s.edited("词");
  // Typing alone leaves the submitted query as it is; only an emptied field resets it.
  EXPECT_EQ(s.query(), "词18");
  s.edited("");
  EXPECT_EQ(s.query(), "");
  EXPECT_EQ(s.history().size(), 20u);
  s.clearHistory();
  EXPECT_TRUE(s.history().empty());
  EXPECT_FALSE(store.contains(music::kSearchHistoryKey));
  // A second state over the same store shows that the clearing reached the store and not just the
  // first object.
  music::MusicSearchState again(store);
  again.loadHistory();
  EXPECT_TRUE(again.history().empty());
  EXPECT_EQ(music::searchEmptyText("晚风", "歌单"), "没有找到和「晚风」有关的歌单");
}

TEST(MusicBrowseState, FormulaRowsKeepTheReplyOrder) {
  // The keys are not in alphabetical order, so a parser that sorts them would fail here. Texts are
  // printed without quotes, and null as the word null.
  const Json reply = Json::parse(R"({"formula":"f","params":{"window_days":7,"alpha":0.5,"exclude":true,"note":"文字","z":null}})");
  const auto rows = music::formulaRows(reply);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"window_days", "7"}, {"alpha", "0.5"}, {"exclude", "true"}, {"note", "文字"}, {"z", "null"}};
  EXPECT_EQ(rows, want);
  EXPECT_TRUE(music::formulaRows(Json::parse(R"({"params":{}})")).empty());
  // An array, like a missing params, gives no rows and no exception.
  EXPECT_TRUE(music::formulaRows(Json::parse(R"({"params":[1]})")).empty());
  EXPECT_TRUE(music::formulaRows(Json::parse(R"({"formula":"f"})")).empty());
}

TEST(MusicBrowseState, ReleaseAndListLines) {
  music::MTrack t;
  struct Case {
    int64_t trackNo;
    size_t index;
    int64_t shown;
  } numbers[] = {{0, 0, 1}, {7, 1, 7}, {0, 2, 3}, {-1, 3, 4}, {1, 4, 1}};
  // A number above 0 is used as it stands, even when it does not fit the place: 1 at index 4 stays
  // 1. With 0 or less the index plus one is shown, so -1 at index 3 gives 4.
  for (const Case& c : numbers) {
    t.trackNo = c.trackNo;
    EXPECT_EQ(music::releaseTrackNumber(t, c.index), c.shown) << c.trackNo << " at " << c.index;
  }
  music::MRelease r = music::MRelease::fromJson(Json{{"kind", "album"}, {"release_date", "2025-03-07"}});
  EXPECT_EQ(music::releaseFacts(r), "专辑 · 0 首 · 2025-03-07");
  EXPECT_EQ(music::releaseRowLine(r, false), "专辑") << "no artist: the kind alone";
  // A kind that is not known is printed as 单曲.
  r.kind = "mixtape";
  r.artist = music::MArtistRef{"ma1", "青柠"};
  EXPECT_EQ(music::releaseRowLine(r, true), "单曲 · 青柠 · 2025-03-07");
  r.genre = "";
  r.language = "国语";
  // The empty genre is left out together with its separator.
  EXPECT_EQ(music::releaseTags(r), "国语");
  EXPECT_EQ(music::collectLabel(true, 12000), "已收藏 1.2万");
  // The count belongs to the collected state; without it the label is the bare word.
  EXPECT_EQ(music::collectLabel(false, 12000), "收藏");
  // Without an owner the separator stays, with nothing after it.
  EXPECT_EQ(music::playlistRowLine(music::MPlaylist::fromJson(Json{{"track_count", 6}})), "6 首 · ");
  EXPECT_EQ(music::artistLine(12000, 30), "1.2万 粉丝 · 30 首歌");
  EXPECT_EQ(music::dailyNote(true), "按你听过、喜欢过的算;近 7 天听过的不再推给你");
  for (int64_t n : {1, 2, 3}) EXPECT_TRUE(music::rankHighlighted(n));
  for (int64_t n : {0, 4, 10}) EXPECT_FALSE(music::rankHighlighted(n));
  const music::MChart empty = music::MChart::fromJson(Json::object());
  // With no update time the line starts at the count; a chart that has one puts the time in front
  // of it.
  EXPECT_EQ(music::chartSummary(empty), "共 0 首");
  EXPECT_EQ(music::chartsSubtitle(empty), "") << "no top tracks and no update time";
}

TEST(MusicBrowseState, PlaylistOwnerMenuAndMoves) {
  const music::MPlaylist owned = music::MPlaylist::fromJson(Json{{"pid", "mp1"}, {"owner", {{"id", 7}, {"name", "我"}}}});
  const music::MPlaylist ownerless = music::MPlaylist::fromJson(Json{{"pid", "mp2"}});
  struct Case {
    const char* name;
    std::optional<music::MPlaylist> p;
    std::optional<int64_t> user;
    bool mine;
  } cases[] = {{"owner", owned, 7, true},          {"another user", owned, 8, false},
               {"signed out", owned, std::nullopt, false}, {"loading", std::nullopt, 7, false},
               {"no owner", ownerless, 0, false}};
  // The last case guards against reading a missing owner as id 0, which would match a user whose
  // id is 0. No user, and a playlist that is still loading, both count as not the user's own.
  for (const Case& c : cases) EXPECT_EQ(music::playlistMine(c.p, c.user), c.mine) << c.name;
  EXPECT_EQ(music::playlistMenuKeys(true), (std::vector<std::string>{"edit", "visibility", "delete", "share"}));
  EXPECT_EQ(music::playlistMenuKeys(false), (std::vector<std::string>{"share", "report"}));
  music::Tracks list;
  for (const char* id : {"a", "b", "c", "d"}) {
    // Only the id is filled in, as that is what trackIds reads.
    list.push_back(std::make_shared<music::MTrack>());
    list.back()->tid = id;
  }
  EXPECT_FALSE(music::moveTrack(list, 2, 2));
  // Index 4 is one past the end of four tracks. Both refused moves leave the list as it was, which
  // the next result relies on.
  EXPECT_FALSE(music::moveTrack(list, 0, 4));
  // The target is the index in the finished list: a is taken out, leaving b, c, d, and put back at
  // 2, which gives b, c, a, d.
  EXPECT_TRUE(music::moveTrack(list, 0, 2));
  EXPECT_EQ(music::trackIds(list), (std::vector<std::string>{"b", "c", "a", "d"}));
  EXPECT_TRUE(music::moveTrack(list, 3, 0));
  EXPECT_EQ(music::trackIds(list), (std::vector<std::string>{"d", "b", "c", "a"}));
  // Returns the message to show, or nothing when the name will do; tabs count as blank, like
  // spaces.
  EXPECT_EQ(music::playlistNameCheck("  \t "), "起个名字吧");
  EXPECT_EQ(music::playlistNameCheck(" 夜 "), std::nullopt);
}

}  // namespace
