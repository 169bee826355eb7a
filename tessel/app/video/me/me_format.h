// The texts of the personal video pages: the coin ledger's amount and reason, and the
// watch history's subtitle, day labels and day groups. Pure functions. GTK-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/video/models.h"

namespace me_format {

// "+2", "−3" (U+2212), "0".
std::string coinDelta(int64_t n);
// The server's label, else the label of a known reason code, else the code as it is.
std::string coinReason(const video::Json& entry);
// "视频已失效", or "P2 看到 1:05 · 09:05" (part prefix, progress, watch time).
std::string historySubtitle(const video::HistoryEntry& entry);
// "今天", "昨天", "3月5日" in the year of `now`, "2023年3月5日" before; local times.
std::string historyDayLabel(video::WallTime time, video::WallTime now);

struct HistoryGroup {
  std::string label;
  std::vector<const video::HistoryEntry*> items;  // in input order
};
// Entries under their day labels ("更早" without a watch time), groups in the order their
// labels first appear; a label that comes back joins its earlier group.
std::vector<HistoryGroup> groupHistoryByDay(const std::vector<video::HistoryEntry>& entries, video::WallTime now);

}  // namespace me_format
