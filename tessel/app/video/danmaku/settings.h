// Bullet comments as the server sends them, and the viewer's display and filter settings
// for them: their saved form, their clamps and the filter rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "shared/models/chat_lenient.h"

namespace video {

using Json = chat::lenient::Json;

// One comment. Read leniently: a missing or unreadable key gives its default.
struct Danmaku {
  int64_t id = 0;
  int64_t timeMs = 0;       // on the part's timeline
  int64_t mode = 1;         // 1 scrolling, 5 top, 4 bottom
  int64_t color = 0xFFFFFF;  // 0xRRGGBB
  int64_t size = 25;        // 25 standard, 18 small
  std::string text;
  std::string userHash;     // anonymous per-sender key
  bool mine = false;        // sent by the viewer

  static Danmaku fromJson(const Json& v);
  // `text` in lower case, made once by fromJson: the word filter runs over every comment at
  // each settings change and must not case-map them again.
  const std::string& lowered() const { return lower_.empty() ? text : lower_; }
  bool operator==(const Danmaku&) const = default;

 private:
  std::string lower_;  // empty when the text has no upper case (most comments): copies stay cheap
};

// Immutable: every change makes a new value through copyWith, which applies the clamps.
class DanmakuSettings {
 public:
  struct Changes {
    std::optional<bool> enabled{};
    std::optional<double> opacity{}, fontScale{}, speed{}, area{};
    std::optional<bool> blockTop{}, blockBottom{}, blockScroll{}, blockColored{};
    std::optional<std::vector<std::string>> blockWords{}, blockUsers{};
  };

  static constexpr size_t kMaxBlockWords = 100;
  static constexpr size_t kMaxBlockUsers = 500;

  DanmakuSettings() = default;

  // A value that is not an object reads as the defaults.
  static DanmakuSettings fromJson(const Json& v);
  // The eleven keys in their saved order.
  Json toJson() const;
  DanmakuSettings copyWith(const Changes& c) const;
  // Whether the comment is shown under these settings.
  bool allows(const Danmaku& d) const;

  bool enabled() const { return enabled_; }
  double opacity() const { return opacity_; }
  double fontScale() const { return fontScale_; }
  double speed() const { return speed_; }
  double area() const { return area_; }  // fraction of the player height
  bool blockTop() const { return blockTop_; }
  bool blockBottom() const { return blockBottom_; }
  bool blockScroll() const { return blockScroll_; }
  bool blockColored() const { return blockColored_; }
  const std::vector<std::string>& blockWords() const { return blockWords_; }
  const std::vector<std::string>& blockUsers() const { return blockUsers_; }  // oldest first

  bool operator==(const DanmakuSettings& o) const;

 private:
  bool enabled_ = true;
  double opacity_ = 0.8;
  double fontScale_ = 1.0;
  double speed_ = 1.0;
  double area_ = 1.0;
  bool blockTop_ = false, blockBottom_ = false, blockScroll_ = false, blockColored_ = false;
  std::vector<std::string> blockWords_, blockUsers_;
  // Derived once per value for `allows`: the non-empty words in lower case, the users as a set.
  std::vector<std::string> wordsLower_;
  std::unordered_set<std::string> usersSet_;
};

}  // namespace video

namespace settings {
// The display area snapped to the nearest of 0.25, 0.5, 0.75 and 1.0. 1.0 is the starting
// pick, so it wins its ties (0.875) and NaN; other ties keep the smaller (0.375 → 0.25).
double snapDanmakuArea(double x);
}  // namespace settings
