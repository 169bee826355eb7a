// The rules of the music browse pages that hold no widget: page-number cursors, the
// search history, the formula's parameter rows, release numbering, the playlist owner's
// menu and moves, and the lines the lists print. GTK-free.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/music/models.h"
#include "runtime/task.h"
#include "shared/common/cursor_pager.h"

namespace music {

// ---- page-number cursors: none or unreadable is page 0; the next page only while "has_more".
int64_t pageOfCursor(const std::optional<std::string>& cursor);
std::optional<std::string> nextPageCursor(int64_t page, const Json& reply);

// A pager loader over a page-numbered call; the reply's own "next_cursor" is not read.
template <class T, class Item>
typename CursorPager<T>::Loader pageNumberLoader(std::function<Task<VPage<Item>>(int64_t)> call,
                                                 std::function<T(const Item&)> convert) {
  return [call, convert](std::optional<std::string> cursor) -> Task<typename CursorPager<T>::Reply> {
    const int64_t page = pageOfCursor(cursor);
    Task<VPage<Item>> loading = call(page);
    VPage<Item> got = co_await std::move(loading);
    typename CursorPager<T>::Reply out;
    out.extra = got.raw;
    for (const Item& i : got.items) out.items.push_back(convert(i));
    out.next = nextPageCursor(page, got.raw);
    co_return out;
  };
}

// ---- search
inline constexpr const char* kSearchHistoryKey = "music_search_history";
inline constexpr size_t kSearchHistoryMax = 20;
struct SearchType {
  const char* label;
  const char* type;
};
inline constexpr SearchType kSearchTypes[] = {{"单曲", "track"}, {"歌手", "artist"}, {"专辑", "release"}, {"歌单", "playlist"}};
// The query first, the older entries without it, at most 20.
std::vector<std::string> withSearch(const std::vector<std::string>& history, const std::string& query);
std::string searchEmptyText(const std::string& query, const std::string& label);
// Trimmed text; empty when only spaces.
std::string trimmed(const std::string& text);

// ---- lines
// The formula's parameters in the reply's order, each value as text.
std::vector<std::pair<std::string, std::string>> formulaRows(const Json& reply);
std::string chartsSubtitle(const MChart& c);
std::string chartSummary(const MChart& c);
// Ranks 1 to 3 are drawn in the accent colour.
bool rankHighlighted(int64_t rankNo);
std::string dailyNote(bool personalized);
// "track_no" when it is 1 or more, else the 1-based position.
int64_t releaseTrackNumber(const MTrack& t, size_t index);
std::string releaseFacts(const MRelease& r);
std::string releaseTags(const MRelease& r);
std::string collectLabel(bool collected, int64_t collects);
// "<kind> · <artist> · <date>", the missing parts left out.
std::string releaseRowLine(const MRelease& r, bool withDate);
std::string playlistRowLine(const MPlaylist& p);
std::string artistLine(int64_t fans, int64_t trackCount);

// ---- playlist
// The loaded playlist has an owner who is the signed-in user.
bool playlistMine(const std::optional<MPlaylist>& p, std::optional<int64_t> userId);
// The menu's keys by owner: "edit", "visibility", "delete", "share", "report".
std::vector<std::string> playlistMenuKeys(bool mine);
// Moves the track at `from` to `to`; false (nothing moved) when they are the same place.
bool moveTrack(Tracks& tracks, int from, int to);
std::vector<std::string> trackIds(const Tracks& tracks);
// The title prompt's refusal.
std::optional<std::string> playlistNameCheck(const std::string& text);

}  // namespace music
