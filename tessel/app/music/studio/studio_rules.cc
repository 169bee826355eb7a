/*
 * Turns form input and a release's contents into messages for the user. Text is trimmed first and
 * measured in code points, so a three-character Chinese name counts as 3 and not as its 9 bytes of
 * UTF-8. The validators stop at the first failure, while releaseSubmitProblems() gathers every
 * blocker it finds and returns an empty list when there is none.
 */
#include "app/music/studio/studio_rules.h"

#include <algorithm>
#include <array>

#include "runtime/text.h"

namespace music {

namespace {

constexpr std::array<std::string_view, 8> kReservedWords = {"Corvane", "corvane", "官方", "客服",
                                                           "管理员",  "admin",   "official", "staff"};

std::string joined(const std::vector<std::string>& titles) {
  std::string out;
  for (const auto& t : titles) {
    if (!out.empty()) out += "、";
    out += t;
  }
  return out;
}

}  // namespace

std::optional<std::string> validateArtistName(std::string_view name) {
  std::string t = text::trim(name);
  if (t.empty()) return "起个艺名吧";
  size_t n = text::codePointLength(t);
  if (n < 2) return "艺名至少 2 个字";
  if (n > 30) return "艺名最多 30 个字";
  std::string low = text::lower(t);
  // Matches anywhere in the name and ignores letter case, since both sides are lowered: "SysAdmin"
  // becomes "sysadmin", which contains "admin". The first listed match wins, and the message
  // quotes the list's spelling.
  for (std::string_view word : kReservedWords) {
    if (low.find(text::lower(word)) != std::string::npos) return "艺名里不能有「" + std::string(word) + "」";
  }
  return std::nullopt;
}

// There is only an upper limit: an empty bio passes, and so does one of exactly 300.
std::optional<std::string> validateArtistBio(std::string_view bio) {
  if (text::codePointLength(text::trim(bio)) > 300) return "简介最多 300 个字";
  return std::nullopt;
}

std::optional<std::string> validateTrackTitle(std::string_view title) {
  std::string t = text::trim(title);
  if (t.empty()) return "给这首歌起个名字";
  if (text::codePointLength(t) > 60) return "歌名最多 60 个字";
  return std::nullopt;
}

std::optional<std::string> validateReleaseInfo(const ReleaseInfo& info) {
  std::string title = text::trim(info.title);
  if (title.empty()) return "给作品起个名字";
  if (text::codePointLength(title) > 60) return "作品名最多 60 个字";
  if (text::trim(info.genre).empty()) return "选一个曲风";
  if (text::trim(info.language).empty()) return "选一个语种";
  return std::nullopt;
}

std::vector<std::string> releaseSubmitProblems(const MRelease& release) {
  std::vector<std::string> out;
  if (release.tracks.empty()) out.emplace_back("至少要有 1 首歌");
  if (release.cover.empty()) out.emplace_back("还没有封面");
  std::vector<std::string> notReady, failed, undeclared;
  for (const auto& t : release.tracks) {
    if (!t) continue;
    const std::string& s = t->transcodeStatus;
    // An empty status does not block. A failed track lands in both lists: with A failed and B
    // otherwise not ready, notReady is A, B and failed is A, so the waiting list below comes out
    // as B alone.
    if (!s.empty() && s != "ready") notReady.push_back(t->title);
    if (s == "failed") failed.push_back(t->title);
    if (t->declaration != "original" && t->declaration != "authorized") undeclared.push_back(t->title);
  }
  if (!notReady.empty()) {
    if (!failed.empty()) out.push_back("这几首转码失败了,删了重传:" + joined(failed));
    std::vector<std::string> waiting;
    for (const auto& title : notReady) {
      if (std::find(failed.begin(), failed.end(), title) == failed.end()) waiting.push_back(title);
    }
    if (!waiting.empty()) out.push_back("这几首还在转码,等一下:" + joined(waiting));
  }
  if (!undeclared.empty()) out.push_back("这几首还没勾原创 / 已获授权:" + joined(undeclared));
  return out;
}

}  // namespace music
