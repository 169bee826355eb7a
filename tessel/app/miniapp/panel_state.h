// The pull-down mini-app panel as data: the grid's measures, the sections and their
// entrance delays, the user's lists, and the close requests (only the first counts).
#pragma once

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/models/miniapp_models.h"

namespace mini_apps_panel {

// floor((w − 36) / 64) clamped to 4…8, w the content width (at most 720).
int miniAppPanelColumns(double width);
// floor((w − 36 − (columns − 1) × 4) / columns).
int cellWidth(double width, int columns);
// 80 ms + 40 ms × min(max(offset + i, 0), 6).
std::chrono::milliseconds cellDelay(int offset, int index);
// The content width of a window `windowWidth` wide.
inline double contentWidth(double windowWidth) { return windowWidth < 720 ? windowWidth : 720; }

// The pull strip at `pull` px: progress p = clamp(pull / 120, 0, 1), moved by (p − 1) × 56
// px and drawn with opacity p.
struct Peek {
  double progress, offset, opacity;
};
Peek peekAt(double pull);
inline constexpr int kPeekHeight = 56;
inline constexpr size_t kPeekIcons = 4;
// The dashes of the strip's bottom edge across `width`: 4 px from every 7th px, the last
// one cut at the edge.
std::vector<std::pair<double, double>> dashesAcross(double width);

// The starred box opening or closing: its shown share of the grid's height (0 closed, 1
// open; the chevron turns by half of it) `elapsedMs` into a move from `from` to `to`, over
// kStarredMs on the decelerating curve.
inline constexpr int kStarredMs = 220;
double starredRevealAt(double from, double to, double elapsedMs);

inline constexpr double kFlingClose = 300;      // px/s upwards
inline constexpr double kOverscrollClose = 48;  // px within one drag

class PanelState : public ScreenState {
 public:
  struct Grid {
    std::vector<models::MiniAppCard> cards;
    int offset = 0;  // the first cell's index for the entrance delays
  };
  struct Sections {
    Grid recent, frequent, starred, opener;  // starred: empty while collapsed
  };

  // `pop` closes the panel's route; it runs at most once.
  PanelState(ApiClient& client, std::vector<models::MiniAppCard> opener, std::function<void()> pop);

  // Only with a session; a failure keeps the lists.
  Task<void> loadMine();
  void toggleStarred();
  Sections sections(int columns) const;

  // Close requests.
  void close();
  // A vertical drag ended with this velocity (px/s, negative = upwards).
  void dragEnded(double velocity);
  // Overscroll past the end from the user's drag; ignored without one or when negative.
  void overscrolled(double amount, bool fromDrag);
  // A scroll began or ended: the sum starts over.
  void scrollEdge() { overscrollSum_ = 0; }

  const std::vector<models::MiniAppCard>& recent() const { return recent_; }
  const std::vector<models::MiniAppCard>& frequent() const { return frequent_; }
  const std::vector<models::MiniAppCard>& starred() const { return starred_; }
  bool starredExpanded() const { return starredExpanded_; }
  double overscrollSum() const { return overscrollSum_; }
  bool closing() const { return closing_; }

 private:
  ApiClient api_;
  ApiClient& client_;
  std::vector<models::MiniAppCard> opener_;
  std::function<void()> pop_;
  std::vector<models::MiniAppCard> recent_, frequent_, starred_;
  bool starredExpanded_ = false;
  double overscrollSum_ = 0;
  bool closing_ = false;
};

}  // namespace mini_apps_panel
