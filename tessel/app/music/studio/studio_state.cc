/*
 * Sorts releases into review groups, words their rows and fetches what the studio body shows. The
 * studioGroups() table decides both the order of the groups and which statuses count as known.
 * load() waits for both requests, stores their results together and emits changed, on which the
 * body redraws.
 */
#include "app/music/studio/studio_state.h"

#include <algorithm>

#include "app/music/api.h"

namespace music {

const std::vector<StudioGroup>& studioGroups() {
  static const std::vector<StudioGroup> groups = {
      {"rejected", "未通过"}, {"draft", "草稿"},     {"reviewing", "审核中"},
      {"published", "已发布"}, {"withdrawn", "已下架"}, {"removed", "被下架"},
  };
  return groups;
}

std::vector<ReleaseGroup> groupReleases(const std::vector<MRelease>& releases) {
  std::vector<ReleaseGroup> out;
  for (const auto& g : studioGroups()) {
    ReleaseGroup group{g.label, {}};
    for (const auto& r : releases)
      if (r.status == g.status) group.releases.push_back(r);
    if (!group.releases.empty()) out.push_back(std::move(group));
  }
  // Collects what the loop above passed over, so a release with a status outside the table is
  // still listed. Groups without releases are dropped, so empty input gives an empty result.
  ReleaseGroup rest;
  const auto& groups = studioGroups();
  for (const auto& r : releases)
    if (std::none_of(groups.begin(), groups.end(), [&](const StudioGroup& g) { return g.status == r.status; }))
      rest.releases.push_back(r);
  if (!rest.releases.empty()) out.push_back(std::move(rest));
  return out;
}

std::string releaseRowSubtitle(const MRelease& r) {
  return models::mReleaseKindName(r.kind) + " · " + std::to_string(r.trackCount) + " 首";
}

bool releaseTagDanger(const MRelease& r) { return r.status == "rejected" || r.status == "removed"; }

std::optional<std::string> rejectLine(const MRelease& r) {
  if (!releaseTagDanger(r)) return std::nullopt;
  std::string line = r.rejectCode;
  if (!r.rejectNote.empty()) line += (line.empty() ? "" : " ") + r.rejectNote;
  if (line.empty()) return std::nullopt;
  return line;
}

Task<void> StudioBodyState::load() {
  // Keeps the state alive through the waits even if its other owners let go of it.
  auto keep = shared_from_this();
  started = true;
  Task<MStudioStats> figures = api_.studioStats();
  Task<std::vector<MRelease>> list = api_.studioReleases();
  std::optional<MStudioStats> gotStats;
  std::optional<std::vector<MRelease>> gotReleases;
  std::exception_ptr failed;
  try {
    gotStats = co_await figures;
  } catch (...) {
    failed = std::current_exception();
  }
  // Awaited even when the figures failed; if both fail, the figures' exception is the one kept.
  try {
    gotReleases = co_await list;
  } catch (...) {
    if (!failed) failed = std::current_exception();
  }
  if (!mounted()) co_return;
  if (failed) {
    error = failed;
  } else {
    stats = std::move(gotStats);
    releases = std::move(gotReleases);
    error = nullptr;
  }
  changed.emit();
}

}  // namespace music

namespace music {

// A key that is removed and added again moves to the end: toggling a twice turns a, b into b and
// then into b, a.
void toggleKey(std::vector<std::string>& keys, const std::string& key) {
  auto it = std::find(keys.begin(), keys.end(), key);
  if (it == keys.end()) {
    keys.push_back(key);
  } else {
    keys.erase(it);
  }
}

}  // namespace music
