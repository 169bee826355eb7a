/*
 * Reads comments and the viewer's settings from JSON, keeps the settings within their ranges and
 * decides which comments may be shown. Stored settings and later edits both pass through
 * `copyWith`, so the same limits apply to either. It also rebuilds the lowercased words and the
 * user set whenever their lists change, and `allows` looks only at those derived forms.
 */
#include "app/video/danmaku/settings.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "runtime/text.h"
#include "shared/models/lenient.h"

namespace video {

namespace {

using chat::lenient::_bool;
using chat::lenient::_int;
using chat::lenient::_str;
using chat::lenient::at;

// NaN takes the lower bound, so a broken slider value can never hide the comments.
double clampOrLow(double v, double lo, double hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// The strings of a list, trimmed, without the empty ones, at most `limit` of them.
std::vector<std::string> trimmedTexts(const Json& v, size_t limit) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& e : v) {
    // The limit counts strings kept, so blank and non-string entries do not use it up.
    if (out.size() >= limit) break;
    if (!e.is_string()) continue;
    std::string t = text::trim(e.get_ref<const std::string&>());
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

// `at` reads a value that is not an object as having no keys, which is what `_map` gives,
// without copying each comment's object.
Danmaku Danmaku::fromJson(const Json& v) {
  Danmaku d;
  d.id = _int(at(v, "id"));
  d.timeMs = _int(at(v, "time_ms"));
  d.mode = _int(at(v, "mode"), 1);
  // The fallback is the plain white that `blockColored_` lets through, so a comment without a
  // colour is not blocked as a coloured one.
  d.color = _int(at(v, "color"), 0xFFFFFF);
  d.size = _int(at(v, "size"), 25);
  d.text = _str(at(v, "text"));
  d.userHash = _str(at(v, "user_hash"));
  d.mine = _bool(at(v, "mine"));
  std::string lower = text::lower(d.text);
  // Kept only when it differs, so text already in lowercase is not stored twice.
  if (lower != d.text) d.lower_ = std::move(lower);
  return d;
}

DanmakuSettings DanmakuSettings::fromJson(const Json& v) {
  const DanmakuSettings defaults;
  // Going through `copyWith` brings stored numbers into range: an opacity of 0 becomes 0.2 and an
  // area of 0.6 becomes 0.5.
  return defaults.copyWith({
      .enabled = ::lenient::flag(v, "enabled", true),
      .opacity = ::lenient::numberOr(v, "opacity", defaults.opacity_),
      .fontScale = ::lenient::numberOr(v, "font_scale", defaults.fontScale_),
      .speed = ::lenient::numberOr(v, "speed", defaults.speed_),
      .area = ::lenient::numberOr(v, "area", defaults.area_),
      .blockTop = ::lenient::flag(v, "block_top", false),
      .blockBottom = ::lenient::flag(v, "block_bottom", false),
      .blockScroll = ::lenient::flag(v, "block_scroll", false),
      .blockColored = ::lenient::flag(v, "block_colored", false),
      .blockWords = trimmedTexts(at(v, "block_words"), kMaxBlockWords),
      .blockUsers = trimmedTexts(at(v, "block_users"), kMaxBlockUsers),
  });
}

Json DanmakuSettings::toJson() const {
  return Json{{"enabled", enabled_}, {"opacity", opacity_}, {"font_scale", fontScale_}, {"speed", speed_},
              {"area", area_}, {"block_top", blockTop_}, {"block_bottom", blockBottom_},
              {"block_scroll", blockScroll_}, {"block_colored", blockColored_}, {"block_words", blockWords_},
              {"block_users", blockUsers_}};
}

DanmakuSettings DanmakuSettings::copyWith(const Changes& c) const {
  DanmakuSettings s = *this;
  s.enabled_ = c.enabled.value_or(enabled_);
  s.opacity_ = clampOrLow(c.opacity.value_or(opacity_), 0.2, 1.0);
  s.fontScale_ = clampOrLow(c.fontScale.value_or(fontScale_), 0.5, 1.5);
  s.speed_ = clampOrLow(c.speed.value_or(speed_), 0.5, 2.0);
  s.area_ = settings::snapDanmakuArea(c.area.value_or(area_));
  s.blockTop_ = c.blockTop.value_or(blockTop_);
  s.blockBottom_ = c.blockBottom.value_or(blockBottom_);
  s.blockScroll_ = c.blockScroll.value_or(blockScroll_);
  s.blockColored_ = c.blockColored.value_or(blockColored_);
  if (c.blockWords) {
    s.blockWords_ = *c.blockWords;
    s.wordsLower_.clear();
    // An empty word stays in the list but out of the lowered copy, because searching for an empty
    // string succeeds in any text and would hide every comment of other viewers.
    for (const auto& w : s.blockWords_)
      if (!w.empty()) s.wordsLower_.push_back(text::lower(w));
  }
  if (c.blockUsers) {
    s.blockUsers_ = *c.blockUsers;
    s.usersSet_ = {s.blockUsers_.begin(), s.blockUsers_.end()};
  }
  return s;
}

bool DanmakuSettings::allows(const Danmaku& d) const {
  if (d.mine) return true;
  // Any mode other than 4 or 5 counts as scrolling, in line with how the engine places it.
  const bool typeBlocked = d.mode == 5 ? blockTop_ : d.mode == 4 ? blockBottom_ : blockScroll_;
  if (typeBlocked) return false;
  // Only the low 24 bits are compared, so 0xFFFFFFFF still passes as white.
  if (blockColored_ && (d.color & 0xFFFFFF) != 0xFFFFFF) return false;
  if (!d.userHash.empty() && usersSet_.contains(d.userHash)) return false;
  // Words match anywhere inside the text, and both sides are lowercased, so case does not matter.
  for (const auto& w : wordsLower_)
    if (d.lowered().find(w) != std::string::npos) return false;
  return true;
}

// The derived members follow from the lists, so the eleven values decide equality.
bool DanmakuSettings::operator==(const DanmakuSettings& o) const {
  return enabled_ == o.enabled_ && opacity_ == o.opacity_ && fontScale_ == o.fontScale_ && speed_ == o.speed_ &&
         area_ == o.area_ && blockTop_ == o.blockTop_ && blockBottom_ == o.blockBottom_ &&
         blockScroll_ == o.blockScroll_ && blockColored_ == o.blockColored_ && blockWords_ == o.blockWords_ &&
         blockUsers_ == o.blockUsers_;
}

}  // namespace video

namespace settings {

double snapDanmakuArea(double x) {
  static constexpr std::array<double, 4> kAreas{0.25, 0.5, 0.75, 1.0};
  // Starting from 1.0 also settles NaN, for which no comparison below succeeds. The strict test
  // keeps the earlier candidate on a tie: 0.375 gives 0.25 and 0.625 gives 0.5, but 0.875 stays at
  // 1.0.
  double best = 1.0;
  for (double a : kAreas)
    if (std::abs(a - x) < std::abs(best - x)) best = a;
  return best;
}

}  // namespace settings
