// The business channels the one app sells through: the fixed table (key, title, glyph,
// subtitle, colour tone, order business type), the lookups from a key or an order's
// business type, the channel colour, and the column rule of the home grid. The table
// never changes at run time; the server decides only which rows the home grid shows
// (ChannelConfig) and may rename a channel through the remote copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/kit/brand_palette.h"

struct KvChannel {
  std::string key;
  std::string builtInTitle;
  std::string glyph;
  std::string subtitle;
  int tone = 0;
  std::optional<std::string> bizType;  // the orders of this channel; none for voucher, music, forum

  // The display title: the remote copy's "channel.<key>.name", else the built-in title.
  std::string title() const;
  bool operator==(const KvChannel& o) const { return key == o.key; }
};

namespace channels {

// The table, in display order: food, retail, stay, voucher, errand, music, forum.
const std::vector<KvChannel>& all();
// The row of `key` (exact); null for an empty or unknown key.
const KvChannel* channelOf(std::string_view key);
// The first row whose order business type is `bizType`; null for none.
const KvChannel* channelOfBizType(std::string_view bizType);
// The channel's tone from `palette`; the accent for an unknown key or a tone off the list.
KvColor channelColor(const KvColors& palette, std::string_view key);

// Columns of the home grid for `n` channels in `width` logical pixels.
int gridColumns(double width, int n);
// The width of one tile in that grid.
double tileWidth(double width, int columns, double gap);

}  // namespace channels
