// The creator's own page of one upload: the record and its 30-day statistics, loaded
// together; what the page shows of them (actions, time line, parts, the pending change,
// the review history, the figures); and the actions (discard a change, delete, appeal,
// edit), one at a time. What needs the user goes through `CreatorVideoUi`. GTK-free.
#pragma once

#include <sigc++/sigc++.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/creator/creator_models.h"
#include "app/video/creator/upload_page_state.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

class ApiClient;

namespace creator_video {

using upload_page::ConfirmAsk;
using upload_page::Tone;
using video::CreatorVideo;
using video::Json;

struct Metric {
  std::string key, label;
};
// views, likes, coins, favorites, comments, danmaku, shares.
const std::vector<Metric>& metrics();
std::string metricLabel(const std::string& key);
Tone toneOf(video::CreatorTone t);

// "申诉理由至少写 5 个字" below five code points after trimming; none accepts.
std::optional<std::string> appealCheck(const std::string& text);

enum class Action { edit, watch, copyLink, appeal, remove };
std::vector<Action> actionsOf(const CreatorVideo& v);
// What 复制链接 copies: the upload's link, a server path ("/v/…") on the web origin.
std::string shareLink(const CreatorVideo& v);
// "发布于 …" (or submitted, or created), the zone, the visibility; joined with " · ".
std::string timeLine(const CreatorVideo& v);

struct PartLine {
  std::string badge, title, subtitle;
  Tone tone = Tone::secondary;
};
PartLine partLine(const CreatorVideo& v, size_t i);

struct PendingCard {
  std::string title, summary, submitted, reason;
  bool discard = false, resume = false;
};
std::optional<PendingCard> pendingCard(const CreatorVideo& v);

struct DecisionRow {
  std::string title, time, reason, note, appeal;
  Tone dot = Tone::green;
  bool appealable = false;  // "可以申诉" on this one
};
// Newest first.
std::vector<DecisionRow> decisionRows(const CreatorVideo& v);

struct CreatorVideoUi {
  std::function<void(const std::string&)> toast;
  std::function<Task<bool>(ConfirmAsk)> confirm;
  // The appeal dialog; the text as typed, or none.
  std::function<Task<std::optional<std::string>>()> askAppeal;
  // Pushes the upload page for the vid; ends when it closes.
  std::function<Task<void>()> edit;
  // Closes the page with the result true, then shows the text on the page below for 4 s.
  std::function<void(const std::string&)> closeDeleted;
};

class CreatorVideoState : public ScreenState {
 public:
  CreatorVideoState(ApiClient& root, std::string vid, CreatorVideoUi ui);
  ~CreatorVideoState() override;
  // Loads and follows this upload's "video" events and the upload queue.
  void open();
  void close();

  const std::string& vid() const { return vid_; }
  const std::optional<CreatorVideo>& upload() const { return upload_; }
  // The first load's failure while nothing is shown.
  std::exception_ptr loadError() const { return loadError_; }
  const std::optional<Json>& stats() const { return stats_; }
  const std::string& metric() const { return metric_; }
  bool busy() const { return busy_; }
  std::optional<double> uploadProgress() const;
  int loads() const { return loads_; }

  // The selected metric's total of each cell, in table order.
  std::vector<int64_t> totals() const;
  std::vector<std::string> statDays() const;
  std::vector<int64_t> statValues() const;
  std::string statsCaption() const;

  void selectMetric(const std::string& key);
  Task<void> load();
  // Busy while `run` runs; a failure is a toast; busy clears after, either way.
  Task<void> act(std::function<Task<void>()> run);
  Task<void> discard();
  Task<void> remove();
  Task<void> appeal();
  Task<void> edit();

 private:
  void emit() { changed.emit(); }
  Task<void> sendDiscard();
  Task<void> sendDelete();
  Task<void> sendAppeal(std::string text);

  ApiClient& root_;
  const std::string vid_;
  CreatorVideoUi ui_;
  std::optional<CreatorVideo> upload_;
  std::exception_ptr loadError_;
  std::optional<Json> stats_;
  std::string metric_ = "views";
  bool busy_ = false;
  bool closed_ = false;
  int loads_ = 0;
  sigc::connection events_, uploads_;
};

}  // namespace creator_video
