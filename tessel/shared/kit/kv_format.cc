/*
 * Turns numbers into the kit's display strings and sizes, each function working from its arguments
 * alone. Money is split in integers, and feeAmount builds on yuanOf so both print the same digits.
 */
#include "shared/kit/kv_format.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/num_format.h"

namespace kv_widgets {
std::string yuanOf(int64_t cents) {
  // Integer arithmetic: cents are exact, no rounding is involved.
  const bool neg = cents < 0;
  // The magnitude is taken in unsigned arithmetic, because negating the smallest int64_t would
  // overflow. -250 becomes 250, which splits into "2" and "50".
  const uint64_t a = neg ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
  std::string frac = std::to_string(a % 100);
  // Pads single digits: 1205 cents leave 5, printed as "05".
  if (frac.size() < 2) frac.insert(0, "0");
  return std::string("¥") + (neg ? "-" : "") + std::to_string(a / 100) + "." + frac;
}
}  // namespace kv_widgets

namespace kv_format {

KvWidth widthOf(double w) {
  if (w < 600) return KvWidth::compact;
  if (w < 1024) return KvWidth::medium;
  return KvWidth::expanded;
}

std::string gridBadge(int64_t count) {
  if (count <= 0) return "";
  return count < 100 ? std::to_string(count) : "99+";
}

std::string navBadge(int64_t count) { return count <= 0 ? "" : std::to_string(count); }

std::string shareText(double share) { return num_format::fixed(share * 100, 1) + "%"; }

std::string feeAmount(int64_t cents, bool discount) {
  return (discount ? "\u2212" : "") + kv_widgets::yuanOf(cents);
}

Size sheetLimit(double windowW, double windowH) {
  return {std::min(720.0, windowW), 0.85 * windowH};
}

std::vector<std::vector<int>> gridRows(int items, std::optional<int> columns) {
  // Without a column count all items share one row; with no items that makes c 0, and the result
  // is empty.
  const int c = columns.value_or(items);
  std::vector<std::vector<int>> rows;
  if (c < 1) return rows;
  for (int start = 0; start < items; start += c) {
    std::vector<int> row;
    // The last row is filled up: five items in two columns give {0, 1}, {2, 3}, {4, -1}.
    for (int i = start; i < start + c; ++i) row.push_back(i < items ? i : -1);
    rows.push_back(std::move(row));
  }
  return rows;
}

double imageRadius(double size, std::optional<double> radius) {
  if (radius) return *radius;
  return size > 48 ? 12 : 8;
}

bool imageShowsIcon(double size) { return size >= 72; }

bool flowShareFits(double rowW, double labelW, double shareW, double amountW) {
  return labelW + 8 + shareW + 12 + amountW <= rowW;
}

double entryValueMax(double innerW) { return std::max(0.0, innerW * 0.45); }

}  // namespace kv_format
