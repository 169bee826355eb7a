/*
 * Stateless arithmetic and text for a video player: choosing a stream height, bounding speed and
 * seek positions, telling a double tap from a tap, and formatting times and labels. Each function
 * works from its arguments alone, so the caller keeps the tap history, drag start and clock and
 * passes them in.
 */
#include "app/video/player/player_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace video::player_logic {

// With heights 360, 480 and 1080 and no preference, 720 is wanted and 480 is returned; with 1080
// alone, 1080 is.
std::optional<Rendition> pickRendition(const std::vector<Rendition>& renditions, int64_t preferred) {
  if (renditions.empty()) return std::nullopt;
  const int64_t want = preferred < 1 ? 720 : preferred;
  const Rendition* below = nullptr;
  const Rendition* above = nullptr;
  for (const Rendition& r : renditions) {
    if (r.q == want) return r;
    if (r.q < want) {
      if (!below || r.q > below->q) below = &r;
    } else if (!above || r.q < above->q) {
      above = &r;
    }
  }
  // A non-empty list without an exact match has set at least one of the two pointers.
  return below ? *below : *above;
}

double effectiveSpeed(bool boosting, double speed) {
  if (boosting) return 3.0;
  // NaN would pass through clamp unchanged, so it is caught first.
  if (std::isnan(speed)) return 1.0;
  return std::clamp(speed, 0.5, 2.0);
}

int64_t seekTargetMs(int64_t durationMs, int64_t startMs, double dx, double width) {
  // The negated test also catches a NaN width.
  if (durationMs < 1 || !(width > 0)) return std::max<int64_t>(startMs, 0);
  const double span = static_cast<double>(std::min<int64_t>(durationMs, 120000));
  // In a 600000 ms video, a drag of a tenth of the width from 65000 adds 12000 and gives 77000.
  const double target = std::round(static_cast<double>(startMs) + dx / width * span);
  return static_cast<int64_t>(std::clamp(target, 0.0, static_cast<double>(durationMs)));
}

PlayerGesture classifyTapUp(std::optional<int64_t> lastUpMs, std::optional<double> lastX,
                            std::optional<double> lastY, int64_t nowMs, double x, double y) {
  if (!lastUpMs || !lastX || !lastY) return PlayerGesture::tap;
  const int64_t gap = nowMs - *lastUpMs;
  // A negative gap, from a clock that went back, counts as a fresh tap.
  if (gap < 0 || gap > 300) return PlayerGesture::tap;
  return std::hypot(x - *lastX, y - *lastY) <= 48 ? PlayerGesture::doubleTap : PlayerGesture::tap;
}

// 65000 gives "01:05" and 3661000 gives "1:01:01".
std::string playerClock(int64_t ms) {
  ms = std::max<int64_t>(ms, 0);
  const int64_t hours = ms / 3600000;
  const int64_t seconds = ms / 1000;
  const int64_t minutes = (seconds % 3600) / 60;
  const int64_t secs = seconds % 60;
  char buf[48];
  if (hours > 0) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(secs));
  } else {
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(secs));
  }
  return buf;
}

// 2.0 gives "2.0x" and 1.25 gives "1.25x".
std::string speedText(double speed) {
  char buf[48];
  if (std::isfinite(speed) && speed == std::trunc(speed)) {
    std::snprintf(buf, sizeof buf, "%.1fx", speed);
    return buf;
  }
  // The shortest form that reads back as the same value.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, speed);
    if (std::strtod(buf, nullptr) == speed || !std::isfinite(speed)) break;
  }
  return std::string(buf) + "x";
}

std::string speedLabel(double speed) { return std::fabs(speed - 1.0) < 0.001 ? "倍速" : speedText(speed); }

std::string qualityShort(int64_t q) { return std::to_string(q) + "P"; }

std::pair<double, double> spriteAlignment(int64_t col, int64_t cols, int64_t row, int64_t rows) {
  const auto axis = [](int64_t i, int64_t n) {
    // Column 1 of 5 gives -0.5; a single column is centred, which also avoids dividing by zero.
    return n > 1 ? 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0 : 0.0;
  };
  return {axis(col, cols), axis(row, rows)};
}

}  // namespace video::player_logic
