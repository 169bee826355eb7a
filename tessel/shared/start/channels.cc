/*
 * Serves one constant table of channels, built on first use. The lookups walk it from the top and
 * return pointers into it, so callers share the rows and never own them. The colour goes through
 * the key lookup; the grid rule works from numbers alone.
 */
#include "shared/start/channels.h"

#include <algorithm>
#include <cmath>

#include "shared/start/remote_copy.h"

std::string KvChannel::title() const { return RemoteCopy::text("channel." + key + ".name", builtInTitle); }

namespace channels {

const std::vector<KvChannel>& all() {
  static const std::vector<KvChannel> table{
      {"food", "点外卖", "碗", "附近的店", 0, "food"},
      {"retail", "买菜买水果", "果", "超市 / 水果 / 便利店", 5, "retail"},
      {"stay", "住宿", "宿", "钟点房 / 民宿", 1, "hotel"},
      {"voucher", "超值团购", "券", "到店核销", 2, std::nullopt},
      {"errand", "帮我送", "跑", "取件送件 · 收 2%", 3, "errand"},
      {"music", "音乐", "乐", "音乐人的原创", 4, std::nullopt},
      {"forum", "论坛", "论", "大家在聊什么", 6, std::nullopt},
  };
  return table;
}

const KvChannel* channelOf(std::string_view key) {
  for (const auto& c : all())
    if (!key.empty() && c.key == key) return &c;
  return nullptr;
}

const KvChannel* channelOfBizType(std::string_view bizType) {
  for (const auto& c : all())
    if (!bizType.empty() && c.bizType == bizType) return &c;
  return nullptr;
}

KvColor channelColor(const KvColors& palette, std::string_view key) {
  const KvChannel* c = channelOf(key);
  if (c == nullptr || c->tone < 0 || c->tone >= static_cast<int>(palette.tones.size())) return palette.accent;
  return palette.tones[c->tone];
}

int gridColumns(double width, int n) {
  if (n <= 0) return 0;
  // Wide windows: up to 8 a row, but never a last row of one tile.
  if (width > 0 && std::floor(width / 120) > 5) {
    // Nine tiles at width 1000 start at min(8, 9, 8) = 8, which would leave one over, so c drops
    // to 7 and the rows are 7 + 2. Seven tiles at 800 drop from 6 to 5 and fall through to the
    // rule below.
    int c = std::min({static_cast<int>(std::floor(width / 120)), n, 8});
    while (c > 5 && c < n && n % c == 1) --c;
    if (c > 5) return c;
  }
  if (n <= 5) return n;
  // Six tiles go 4 + 2 rather than 5 + 1.
  return (n % 5 == 1 && n % 4 != 1) ? 4 : 5;
}

double tileWidth(double width, int columns, double gap) {
  if (columns <= 0) return 0;
  return (width - (columns - 1) * gap) / columns;
}

}  // namespace channels
