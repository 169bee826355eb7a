// The creator centre: the signed-in user's uploads in six status tabs (each a pager,
// loaded on its first visit), the overview of audience figures over four ranges, and
// keeping every tab consistent with the server's view of one upload after events,
// returns from pages and deletions. What needs the user goes through `CreatorCenterUi`.
// GTK-free.
#pragma once

#include <sigc++/sigc++.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/creator/creator_models.h"
#include "app/video/creator/upload_page_state.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/common/cursor_pager.h"

class ApiClient;

namespace creator_center {

using upload_page::ConfirmAsk;
using upload_page::Tone;
using video::CreatorVideo;
using video::Json;
using CreatorPager = CursorPager<CreatorVideo>;

inline constexpr auto kOverviewDelay = std::chrono::milliseconds(800);

struct Tab {
  std::string key, label, empty;
};
// all, processing, reviewing, published, rejected, removed.
const std::vector<Tab>& tabs();
struct Range {
  std::string key, label;
};
// totals, today, last_7_days, last_30_days.
const std::vector<Range>& ranges();

// "审核中 3": the label and the sum of the overview's "videos" of its statuses when above
// 0; "全部" always bare.
std::string tabLabel(const Tab& tab, const std::optional<Json>& overview);

enum class Menu { open, edit, watch, remove };
// The row's popup and sheet entries, in order.
std::vector<Menu> menuOf(const CreatorVideo& v);
// "定时 … 公开", or the counts and the publish age, or "创建于 …", or "".
std::string metaLine(const CreatorVideo& v);

struct RowTag {
  std::string text;
  Tone tone = Tone::secondary;
};
struct RowView {
  std::string title;
  bool titled = false;  // the card's own title is not blank
  std::vector<RowTag> tags;
  std::string reason;  // the first bad tag's detail
  std::string meta;
  std::optional<double> progress;
};
RowView rowOf(const CreatorVideo& v);
// Changes whenever what the row shows does (its record's shown keys, the upload queue).
uint64_t rowVersion(const CreatorVideo& v);

struct CreatorCenterUi {
  std::function<void(const std::string&)> toast;
  std::function<Task<bool>(ConfirmAsk)> confirm;
};

class CreatorCenterState : public ScreenState {
 public:
  CreatorCenterState(ApiClient& root, CreatorCenterUi ui);
  ~CreatorCenterState() override;
  // Follows "video" events and the upload queue; starts when signed in.
  void open();
  void close();

  bool signedIn() const;
  const std::optional<Json>& overview() const { return overview_; }
  const std::string& range() const { return range_; }
  // The seven figures of the selected range, in metric order.
  std::vector<int64_t> figures() const;
  int64_t overviewInt(const char* key) const;
  const std::shared_ptr<CreatorPager>& pager(const std::string& key) const { return pagers_.at(key); }
  int overviewLoads() const { return overviewLoads_; }

  void selectRange(const std::string& key);
  // The overview (not awaited) and the first page of "全部".
  void start();
  // A tab was shown: its pager loads when it never has and does not load now.
  void onTab(size_t index);
  Task<void> loadOverview();
  void scheduleOverview();
  Task<void> refreshOne(std::string vid);
  // The server's copy of one upload into every loaded tab: kept where its status belongs,
  // removed elsewhere (what refreshOne does once the reply is in).
  void apply(const CreatorVideo& record);
  Task<void> refreshAll();
  Task<void> remove(CreatorVideo v);

 private:
  void emit() { changed.emit(); }
  void dropEverywhere(const std::string& vid);

  ApiClient& root_;
  CreatorCenterUi ui_;
  std::map<std::string, std::shared_ptr<CreatorPager>> pagers_;
  std::optional<Json> overview_;
  std::string range_ = "totals";
  timer::Handle overviewTimer_;
  sigc::connection events_, uploads_;
  bool closed_ = false;
  int overviewLoads_ = 0;
};

}  // namespace creator_center
