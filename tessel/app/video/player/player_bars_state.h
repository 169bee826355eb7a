// What the player's bars and side panels say and select, without widgets: the quality
// and speed labels, the rows of each panel and the panel's width.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/video/player/player_frame_state.h"

namespace video {

class KvVideoController;

namespace player_bars {

inline constexpr std::array<double, 6> kSpeeds = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
inline constexpr double kNarrowBelow = 560;

// One chip or option of a panel.
struct Entry {
  std::string label, note;
  bool selected = false;
  std::function<void()> run;  // after the panel closed
};
// A header and the entries under it; chips wrap, options take a row each.
struct Section {
  std::string header;
  bool chips = false;
  std::vector<Entry> entries;
};

// "1080P 高清", "720P 准高清", "480P 标清" or "360P 流畅".
std::string qualityOption(int64_t q);
// The quality button: "自动" while automatic, else the playing rendition's height ("0P" before one plays).
std::string qualityButton(const KvVideoController& c);
double panelWidth(double frameWidth, bool fullscreen);

// The sections of a panel; `openParts` and `openSettings` are the frame's.
std::vector<Section> panelBody(FramePanel panel, KvVideoController& c, std::function<void()> openParts,
                               std::function<void()> openSettings);

}  // namespace player_bars
}  // namespace video
