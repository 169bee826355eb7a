// Pure format and layout rules of the kit: money, badges, shares, width classes,
// sheet limits and grid rows. No GTK here, so they test without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class KvWidth { compact, medium, expanded };

namespace kv_widgets {
// "¥" and cents / 100 with exactly two decimals: 1234 → "¥12.34", -250 → "¥-2.50".
std::string yuanOf(int64_t cents);
}  // namespace kv_widgets

namespace kv_format {

KvWidth widthOf(double logicalWidth);

// Icon-grid badge: "" for counts of 0 or less, the number below 100, "99+" from 100.
std::string gridBadge(int64_t count);
// Navigation badge: the full number, "" for 0 or less.
std::string navBadge(int64_t count);
// A money-flow share as a percentage with one decimal: 0.05 → "5.0%".
std::string shareText(double share);
// A fee-row amount: "−" (U+2212) in front for discounts.
std::string feeAmount(int64_t cents, bool discount);

struct Size {
  double w = 0, h = 0;
};
// The most a dialog-form sheet may take in a window: 720 wide, 85 % high.
Size sheetLimit(double windowW, double windowH);

// Icon-grid rows: item indices per row, -1 for an empty filler cell.
std::vector<std::vector<int>> gridRows(int items, std::optional<int> columns);

// KvImage corner radius: the given one, else 12 above 48 and 8 otherwise.
double imageRadius(double size, std::optional<double> radius);
// KvImage: the faint icon behind the initial shows from 72.
bool imageShowsIcon(double size);

// A money-flow header keeps its share text only when all three fit the row.
bool flowShareFits(double rowW, double labelW, double shareW, double amountW);
// The entry-tile value is never wider than 45 % of the row's inner width.
double entryValueMax(double innerW);

}  // namespace kv_format
