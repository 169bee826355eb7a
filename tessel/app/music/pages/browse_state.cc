/*
 * Turns music models and raw JSON replies into the cursors, text lines, row pairs and menu keys
 * that pages draw or act on. The functions keep nothing between calls, and moveTrack is the only
 * one that changes its argument. pageOfCursor and nextPageCursor are two halves of one round trip:
 * the next page number goes out as a string cursor and is parsed back when the pager asks for
 * more.
 */
#include "app/music/pages/browse_state.h"

#include <algorithm>

#include "shared/models/media_records.h"

namespace music {

int64_t pageOfCursor(const std::optional<std::string>& cursor) {
  // The cap of 12 characters and the digits-only test come before std::stoll, which would
  // otherwise throw on overflow or on text that is no number. "7" gives 7, while "-1", "2a" and a
  // 13-digit string give 0.
  if (!cursor || cursor->empty() || cursor->size() > 12) return 0;
  if (!std::all_of(cursor->begin(), cursor->end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  return std::stoll(*cursor);
}

std::optional<std::string> nextPageCursor(int64_t page, const Json& reply) {
  // Only a JSON true counts: a missing key, a number or a string ends the list. Page 0 with more
  // to come gives "1".
  const bool more = reply.is_object() && reply.contains("has_more") && reply["has_more"] == true;
  if (!more) return std::nullopt;
  return std::to_string(page + 1);
}

std::string trimmed(const std::string& text) {
  const auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // b and e close in from both ends and stop when they meet, so a text of spaces gives an empty
  // substring.
  size_t b = 0, e = text.size();
  while (b < e && space(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && space(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

std::vector<std::string> withSearch(const std::vector<std::string>& history, const std::string& query) {
  std::vector<std::string> out{query};
  // The query already takes one of the 20 places, so a full history that lacks it loses its last
  // entry.
  for (const std::string& h : history)
    if (h != query && out.size() < kSearchHistoryMax) out.push_back(h);
  return out;
}

std::string searchEmptyText(const std::string& query, const std::string& label) {
  return "没有找到和「" + query + "」有关的" + label;
}

std::vector<std::pair<std::string, std::string>> formulaRows(const Json& reply) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!reply.is_object() || !reply.contains("params") || !reply["params"].is_object()) return out;
  // Strings are taken as they are because dump() would put quotes round them; a number such as 0.5
  // goes through dump().
  for (const auto& [k, v] : reply["params"].items()) out.emplace_back(k, v.is_string() ? v.get<std::string>() : v.dump());
  return out;
}

std::string chartsSubtitle(const MChart& c) {
  if (c.top.empty()) return c.updatedAt ? models::vAgo(c.updatedAt) + "更新" : "";
  std::string out;
  for (const TrackRef& t : c.top) {
    if (!out.empty()) out += " / ";
    out += t ? models::mTrackLine(*t) : "";
  }
  return out;
}

std::string chartSummary(const MChart& c) {
  const std::string n = std::to_string(c.items.size());
  if (c.updatedAt) return models::vAgo(c.updatedAt) + "更新 · 共 " + n + " 首";
  return "共 " + n + " 首";
}

bool rankHighlighted(int64_t rankNo) { return rankNo >= 1 && rankNo <= 3; }

std::string dailyNote(bool personalized) {
  return personalized ? "按你听过、喜欢过的算;近 7 天听过的不再推给你" : "你关掉了个性化推荐,这里只按热歌榜分数排";
}

int64_t releaseTrackNumber(const MTrack& t, size_t index) {
  return t.trackNo >= 1 ? t.trackNo : static_cast<int64_t>(index) + 1;
}

std::string releaseFacts(const MRelease& r) {
  std::string out = models::mReleaseKindName(r.kind) + " · " + std::to_string(r.tracks.size()) + " 首";
  if (!r.releaseDate.empty()) out += " · " + r.releaseDate;
  return out;
}

std::string releaseTags(const MRelease& r) {
  std::string out = r.genre;
  if (!r.language.empty()) out += (out.empty() ? "" : " · ") + r.language;
  return out;
}

std::string collectLabel(bool collected, int64_t collects) {
  return collected ? "已收藏 " + models::vCount(collects) : "收藏";
}

std::string releaseRowLine(const MRelease& r, bool withDate) {
  std::string out = models::mReleaseKindName(r.kind);
  if (r.artist && !r.artist->name.empty()) out += " · " + r.artist->name;
  if (withDate && !r.releaseDate.empty()) out += " · " + r.releaseDate;
  return out;
}

std::string playlistRowLine(const MPlaylist& p) {
  return std::to_string(p.trackCount) + " 首 · " + (p.owner ? p.owner->name : "");
}

std::string artistLine(int64_t fans, int64_t trackCount) {
  return models::vCount(fans) + " 粉丝 · " + std::to_string(trackCount) + " 首歌";
}

bool playlistMine(const std::optional<MPlaylist>& p, std::optional<int64_t> userId) {
  return p && p->owner && userId && p->owner->id == *userId;
}

std::vector<std::string> playlistMenuKeys(bool mine) {
  if (mine) return {"edit", "visibility", "delete", "share"};
  return {"share", "report"};
}

bool moveTrack(Tracks& tracks, int from, int to) {
  const int n = static_cast<int>(tracks.size());
  if (from == to || from < 0 || to < 0 || from >= n || to >= n) return false;
  TrackRef t = tracks[static_cast<size_t>(from)];
  // `to` is the place in the finished list. Moving 0 to 2 in A B C D leaves B C D after the erase,
  // then gives B C A D.
  tracks.erase(tracks.begin() + from);
  tracks.insert(tracks.begin() + to, std::move(t));
  return true;
}

std::vector<std::string> trackIds(const Tracks& tracks) {
  std::vector<std::string> out;
  for (const TrackRef& t : tracks) out.push_back(t->tid);
  return out;
}

std::optional<std::string> playlistNameCheck(const std::string& text) {
  // Only a check: the text itself is not trimmed for the caller.
  if (trimmed(text).empty()) return std::string("起个名字吧");
  return std::nullopt;
}

}  // namespace music
