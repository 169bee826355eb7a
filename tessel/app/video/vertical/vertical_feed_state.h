// The vertical feed's data, without GTK: the server pages of upright videos, the window
// of three slots around the page on screen (each with its detail and, where video plays,
// a player), progress reports, paging by steps, wheel and keys, playback in line with
// the feed's surroundings, and the actions of a page. The view supplies the pager (an
// animated move), the sign-in gate and the notice sink.
#pragma once

#include <sigc++/connection.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/video/api.h"
#include "app/video/models.h"
#include "runtime/screen_state.h"
#include "runtime/timer.h"
#include "shared/client/api_client.h"

namespace video_player {
class VideoPlayer;
}
namespace prefs {
class Store;
}

namespace video {

namespace vertical {

inline constexpr const char* kUnsupported = "这个平台暂不支持播放,请在手机或网页版上看";
inline constexpr auto kHeartbeat = std::chrono::seconds(15);
inline constexpr auto kWheelPause = std::chrono::milliseconds(300);
inline constexpr auto kStep = std::chrono::milliseconds(280);
inline constexpr auto kNotInterestedMove = std::chrono::milliseconds(250);
inline constexpr double kWheelNotch = 30;
inline constexpr const char* kQualityKey = "video_quality";
inline constexpr const char* kDeviceIdKey = "video_device_id";

// The id of signed-out reports: the stored "video_device_id", else 24 random hex digits
// stored under it; one per run.
std::string deviceId(prefs::Store& store);
void resetDeviceIdForTests();

// The speed as the sheet writes it: "1x", "1.5x", "0.75x".
std::string sx(double speed);
// The speeds the speed sheet offers.
const std::vector<double>& speeds();
// The follow badge shows for an uploader who is not followed and is not the viewer.
bool showsFollowBadge(const VideoCard& shown, std::optional<int64_t> viewerId);
// The bar's fraction: position over duration, 0..1; 0 for a duration under 1 ms.
double progressOf(int64_t positionMs, int64_t durationMs);
// "elapsed / total" while scrubbing to `fraction` of `durationMs`.
std::string scrubText(int64_t durationMs, double fraction);
// A running heart at animation value t: it fades, grows and rises 60 px.
struct HeartFrame {
  double opacity = 1, scale = 0.8, rise = 0;
};
HeartFrame heartAt(double t);

}  // namespace vertical

// One page inside the window.
struct VSlot {
  VideoCard card;
  std::optional<VideoDetail> detail;
  std::shared_ptr<video_player::VideoPlayer> player;
  std::optional<std::string> error;
  bool disposed = false;
  bool ready = false;  // the player's video is initialised
  int64_t playedMs = 0;
  int64_t lastPosition = 0;
  // The card a page shows: the detail's once there is one.
  const VideoCard& shown() const { return detail ? detail->card : card; }
  bool liked() const { return detail && detail->me && detail->me->liked; }
  bool favorited() const { return detail && detail->me && detail->me->favorited; }

 private:
  friend class VerticalFeedState;
  sigc::connection listening;
  bool asked = false;      // play was asked last (else pause)
  int seeking = 0;         // own seeks not yet answered
  bool looped = false;     // the end of this run was counted
};

class VerticalFeedState : public ScreenState {
 public:
  // `api` is the run's client; reports and writes go on it, loads end with the feed.
  // `store` holds the preferred quality and the device id.
  static std::shared_ptr<VerticalFeedState> create(VideoApi& api, prefs::Store& store);
  ~VerticalFeedState() override;

  // ---- hooks of the view
  // Moves the pager to a page over `d` and calls onPage at the end; without one, onPage
  // runs at once.
  std::function<void(int, std::chrono::milliseconds)> animateTo;
  // Jumps to a page without animation (a reload).
  std::function<void(int)> jumpTo;
  std::function<Task<bool>()> login;
  std::function<void(const std::string&)> toast;

  // ---- what the view draws
  const std::vector<VideoCard>& items() const { return items_; }
  // The slot of a page, or none outside the window.
  VSlot* slot(int i) const;
  const std::map<int, std::shared_ptr<VSlot>>& slots() const { return slots_; }
  int index() const { return index_; }
  int64_t page() const { return page_; }
  bool hasMore() const { return hasMore_; }
  bool loading() const { return loading_; }
  const std::optional<std::string>& error() const { return error_; }
  bool unavailable() const { return unavailable_; }
  bool personalized() const { return personalized_; }
  bool muted() const { return muted_; }
  bool cleanScreen() const { return cleanScreen_; }
  double speed() const { return speed_; }
  bool active() const { return active_; }
  bool visible() const { return visible_; }
  // Pages: the items, and the end card when no more pages exist.
  int pageCount() const { return static_cast<int>(items_.size()) + (hasMore_ ? 0 : 1); }
  // The viewer's id (the follow badge hides for one's own videos).
  std::optional<int64_t> viewerId() const;

  // ---- life
  // Loads the first page, starts the heartbeat and follows the app's lifecycle.
  void start();
  // Reports every slot and releases the players; the feed is done.
  void close();

  // ---- paging
  Task<void> loadMore();
  Task<void> reload();
  void onPage(int i);
  // Animated by the view; the end card only when no more pages exist.
  void step(int d);
  // A wheel event's vertical delta (a notch counts 30).
  void onWheel(double dy);
  enum class Key { down, up, pageDown, pageUp, space, other };
  // A key the view found eligible; true when it was handled.
  bool onKey(Key k, bool repeat);

  // ---- playback
  void setActive(bool on);
  void setVisible(bool on);
  void togglePlay();
  void unmute();
  void setSpeed(double x);
  void toggleCleanScreen();
  // The bar's drag ended on `fraction` of page i's video.
  void seek(int i, double fraction);
  // Brings every ready player in line with the page on screen and the surroundings.
  void syncPlayback();

  // ---- actions of page i
  Task<void> like(int i, bool onlyLike);
  Task<void> favorite(int i);
  Task<void> follow(int i);
  Task<void> notInterested(int i);
  // The count the comments view reports.
  void setCommentCount(int i, int64_t n);

 private:
  VerticalFeedState(VideoApi& api, prefs::Store& store);
  void ensureWindow();
  Task<void> prepare(std::shared_ptr<VSlot> slot);
  void report(VSlot& slot);
  void heartbeat();
  void drop(VSlot& slot);
  void onTick(const std::shared_ptr<VSlot>& slot);
  void apply(VSlot& slot, bool play);
  Task<void> restart(std::shared_ptr<VSlot> slot);
  void lifecycleChanged();
  bool foreground() const;
  VideoMe& me(VSlot& slot);
  void say(const std::string& text) const;
  // The slot of page i with a detail, gated by sign-in (none when it fails).
  Task<std::shared_ptr<VSlot>> gated(int i);

  VideoApi& writes_;
  prefs::Store& store_;
  ApiClient scoped_;
  VideoApi loads_;
  std::vector<VideoCard> items_;
  std::set<std::string> seenVids_;
  std::map<int, std::shared_ptr<VSlot>> slots_;
  int index_ = 0;
  int64_t page_ = 0;
  bool hasMore_ = true;
  bool loading_ = false;
  std::optional<std::string> error_;
  bool unavailable_ = false;
  bool personalized_ = false;
  bool muted_ = false;
  bool cleanScreen_ = false;
  double speed_ = 1.0;
  bool active_ = false;
  bool visible_ = true;
  bool userPaused_ = false;  // the current page was paused by a tap or Space
  bool wheelLocked_ = false;
  double wheelSum_ = 0;
  bool closed_ = false;
  bool started_ = false;
  uint64_t loadGen_ = 0;
  timer::Handle heartbeatTimer_;
  timer::Handle wheelTimer_;
  sigc::connection lifecycleConn_;
};

namespace vertical {
struct SheetRow {
  std::string value, icon, label;
};
// The long-press sheet of page i: not interested, report, speed, clean screen and, for a
// recommended card, why.
std::vector<SheetRow> longPressRows(const VerticalFeedState& s, int i);
// The speed sheet: a row per speed, the current one checked.
std::vector<SheetRow> speedRows(double current);
}  // namespace vertical

}  // namespace video
