// The zones list, the ranking and the formula sheet's texts, without GTK.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/api.h"
#include "app/video/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

namespace zones_page {

// The outlined icon of a zone key; any other key gets the generic category icon.
std::string zoneIcon(const std::string& key);
// A zone tile's count line: "<count> 个" (0 without a count).
std::string countText(const video::Json& zone);

// The number at a ranked row's end: the server's position, else the index from 1;
// accent for 1 to 3.
struct RankNumber {
  int64_t value = 0;
  bool accent = false;
};
RankNumber rankNumber(const video::VideoCard& card, size_t index);
// "互动分 <interaction> · <views> 播放".
std::string rankSubtitle(const video::VideoCard& card);
// The footer under the ranking; none when there is no window start. An unparsable one
// gives the footer with an empty time.
std::optional<std::string> windowFooter(const std::string& windowStart);

// The formula sheet: the formula or the fallback line, and the explanation.
inline constexpr const char* kNoFormula = "没取到公式,稍后再试";
// Where the ranking code lives in the server's repository, when the reply names none.
inline constexpr const char* kRankSource = "server/video/ranking/score.py";
std::string formulaText(const std::optional<video::Json>& reply);
std::string explanationText(const std::optional<video::Json>& reply);

}  // namespace zones_page

namespace video {

// The zones list; a failure stays shown until a retry succeeds.
class _ZonesPageState : public ScreenState {
 public:
  static std::shared_ptr<_ZonesPageState> create(VideoApi& api);
  const std::optional<std::vector<Json>>& zones() const { return zones_; }
  const std::optional<ApiException>& error() const { return error_; }
  Task<void> _load();

 private:
  explicit _ZonesPageState(VideoApi& api);
  ApiClient scoped_;
  VideoApi api_;
  std::optional<std::vector<Json>> zones_;
  std::optional<ApiException> error_;
};

// The ranking of the site or one zone over 1, 3 or 7 days. Only the latest request's reply
// is shown: quick day changes never leave an earlier window's cards under a newer chip.
class _RankPageState : public ScreenState {
 public:
  static std::shared_ptr<_RankPageState> create(VideoApi& api, std::optional<std::string> zone);
  int64_t days() const { return days_; }
  // None while a load runs.
  const std::optional<std::vector<VideoCard>>& items() const { return items_; }
  const std::optional<ApiException>& error() const { return error_; }
  const std::string& windowStart() const { return windowStart_; }
  Task<void> _load();
  // Any chip, the selected one too, reloads.
  Task<void> setDays(int64_t days);

 private:
  _RankPageState(VideoApi& api, std::optional<std::string> zone);
  ApiClient scoped_;
  VideoApi api_;
  const std::optional<std::string> zone_;
  int64_t days_ = 1;
  std::optional<std::vector<VideoCard>> items_;
  std::optional<ApiException> error_;
  std::string windowStart_;
};

}  // namespace video
