// The player's pure decisions and labels: which rendition to stream, the speed it really
// runs at, where a drag seeks to, double taps, the clock and the speed and quality labels,
// and the alignment that shows one cell of a thumbnail sheet. No state, clock or server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/video/models.h"

namespace video::player_logic {

enum class PlayerGesture { tap, doubleTap, seek, brightness, volume };

// The rendition of `preferred` height (below 1: automatic, 720); else the highest below
// it, else the lowest above it; the first of equal heights. Absent for an empty list.
std::optional<Rendition> pickRendition(const std::vector<Rendition>& renditions, int64_t preferred = 0);
double effectiveSpeed(bool boosting, double speed);
// A horizontal drag moves at most two minutes across the whole width.
int64_t seekTargetMs(int64_t durationMs, int64_t startMs, double dx, double width);
PlayerGesture classifyTapUp(std::optional<int64_t> lastUpMs, std::optional<double> lastX,
                            std::optional<double> lastY, int64_t nowMs, double x, double y);
std::string playerClock(int64_t ms);
std::string speedText(double speed);
std::string speedLabel(double speed);
std::string qualityShort(int64_t q);
std::pair<double, double> spriteAlignment(int64_t col, int64_t cols, int64_t row, int64_t rows);

}  // namespace video::player_logic
