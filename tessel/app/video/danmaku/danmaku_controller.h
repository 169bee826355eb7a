// The danmaku of one player: a part's comments loaded in 6-minute segments (the one in
// view and the next), its density counts, sending, deleting and reporting, and the block
// lists, over the one app-wide settings value every controller shares and saves. A
// change notifier: listeners hear of every change; `revision` tells the layer when the
// comments it laid out are stale. Replies of an older part or of a disposed controller
// are dropped. Made shared (create): its requests hold it while they run.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/video/danmaku/settings.h"
#include "runtime/kv_clock.h"
#include "runtime/notifier.h"
#include "runtime/task.h"

namespace video {

class VideoApi;

class DanmakuController : public std::enable_shared_from_this<DanmakuController> {
 public:
  static constexpr int64_t kSegmentMs = 360000;
  static constexpr auto kRetryAfter = std::chrono::seconds(15);
  static constexpr size_t kSentKept = 20;
  // The preference key of the saved settings.
  static constexpr const char* kSettingsKey = "video_danmaku_settings";

  // `api` outlives the controller (the run's one client, nav::videoApi, in the app).
  static std::shared_ptr<DanmakuController> create(bool allowed, bool isOwner, VideoApi& api);
  ~DanmakuController();
  DanmakuController(const DanmakuController&) = delete;
  DanmakuController& operator=(const DanmakuController&) = delete;

  // The one settings value of the run; every controller follows it.
  static Notifier<DanmakuSettings>& shared();
  // Reads the saved settings into the shared value, once per run; later calls find it done.
  static Task<void> loadSettings();
  // Every later call reads the store again (tests start runs of their own).
  static void resetForTests();

  // The owning player opened a part (a new id starts a new generation).
  void attachPart(int64_t partId, int64_t durationMs);
  // The player is at `ms`: that segment and the next are loaded when missing.
  void onPosition(int64_t ms);

  bool allowed() const { return allowed_; }
  bool isOwner() const { return isOwner_; }
  const std::vector<int64_t>& density() const { return density_; }
  int64_t bucketMs() const { return bucketMs_; }
  int64_t revision() const { return revision_; }
  int64_t sentCount() const { return sentCount_; }
  int64_t segmentCount() const { return segmentCount_; }

  // Every loaded comment, segment by segment, each in time order.
  const std::vector<Danmaku>& items();
  // The comments to show: those the settings allow, none while danmaku are off.
  const std::vector<Danmaku>& visible();
  bool showing() const;
  const DanmakuSettings& settings() const { return shared().value(); }
  const std::vector<double>& densityLevels();
  // The comments sent since the reader's `count` (of sentCount), at most the last 20.
  std::vector<Danmaku> sentSince(int64_t count) const;

  // Sends a comment of the current part; the viewer's own shows at once. Fails with
  // ApiException (two fixed ones before any request).
  Task<Danmaku> send(int64_t color, int64_t mode, int64_t size, std::string text, int64_t timeMs);
  Task<void> remove(Danmaku danmaku);
  Task<Json> report(Danmaku danmaku, std::string reasonCode, std::string note);

  Task<void> blockUser(std::string userHash);
  Task<void> unblockUser(std::string userHash);
  // False for an empty word, one listed already (in any case) or a full list.
  Task<bool> addBlockWord(std::string word);
  Task<void> removeBlockWord(std::string word);
  Task<void> setEnabled(bool on);
  // The shared value becomes `next` at once; saved unless `persist` is false.
  static Task<void> updateSettings(DanmakuSettings next, bool persist = true);

  // Stops listening; later replies are dropped.
  void dispose();

  sigc::signal<void()> changed;

 private:
  DanmakuController(bool allowed, bool isOwner, VideoApi& api);
  void _ensure(int64_t n);
  Task<void> _fetch(int64_t n);
  Task<void> _loadDensity();
  void _bump();
  void _onShared();
  bool _current(uint64_t generation) const { return !disposed_ && generation == generation_; }
  static int64_t segmentOf(int64_t timeMs);

  VideoApi& api_;
  bool allowed_;
  bool isOwner_;
  std::vector<int64_t> density_;
  int64_t bucketMs_ = 5000;
  int64_t revision_ = 0;
  int64_t sentCount_ = 0;

  bool disposed_ = false;
  std::optional<int64_t> partId_;
  uint64_t generation_ = 0;
  int64_t segmentCount_ = 1;
  std::map<int64_t, std::vector<Danmaku>> segments_;  // loaded, by index
  // The viewer's own comments filed into a segment not loaded yet: shown at once, and
  // merged into that segment's reply when it comes (it is still fetched).
  std::map<int64_t, std::vector<Danmaku>> ownUnloaded_;
  std::set<int64_t> inFlight_;
  std::map<int64_t, kv_clock::WallTime> failedAt_;
  std::deque<Danmaku> sent_;
  std::optional<std::vector<Danmaku>> items_, visible_;
  std::optional<std::vector<double>> levels_;
  sigc::connection sharedConn_;
};

}  // namespace video
