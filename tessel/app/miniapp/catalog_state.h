// The mini-app catalogue, one mini-app's detail and the report of one: data, loading and
// error, and the actions of the three screens.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/kv_clock.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/models/miniapp_models.h"

namespace pages {

// Year-month-day of the local day of `t` (2026-10-02).
std::string _date(const kv_clock::WallTime& t);

// The user-facing label of a capability; the capability's own name when it has none.
std::string capabilityLabel(const std::string& capability);

struct ReportReason {
  const char* code;
  const char* label;
};
// The eleven reasons, in the order the sheet shows them.
const std::vector<ReportReason>& reportReasons();
inline constexpr size_t kReportDetailMax = 500;

}  // namespace pages

namespace miniapp {

class CatalogState : public ScreenState {
 public:
  explicit CatalogState(ApiClient& client) : api_(client.within(cancelScope())) {}

  // Which body shows, the first that applies.
  enum class Body { error, spinner, rows, empty };

  // One request for the first page of the chosen filter and the search text; a reply that
  // arrives after a later one still lands (the last reply wins).
  Task<void> load();
  // Typing only redraws.
  void setSearch(std::string text);
  // The clear button: an empty box and a load.
  Task<void> clearSearch();
  // A chip: none = all, "game" = mini-games, else a category key; loads even when chosen.
  Task<void> choose(std::optional<std::string> key);

  const std::string& search() const { return search_; }
  const std::optional<std::string>& filter() const { return filter_; }
  const std::optional<models::MiniAppCatalog>& catalog() const { return catalog_; }
  const std::optional<std::string>& error() const { return error_; }
  bool loading() const { return loading_; }
  Body body() const;
  // The empty body's text.
  std::string emptyText() const;
  // "全部", "小游戏", then the last successful reply's categories: (key, label).
  std::vector<std::pair<std::optional<std::string>, std::string>> chips() const;

 private:
  ApiClient api_;
  std::string search_;
  std::optional<std::string> filter_;
  std::optional<models::MiniAppCatalog> catalog_;
  std::optional<std::string> error_;
  int running_ = 0;
  bool loading_ = false;
};

class DetailState : public ScreenState {
 public:
  DetailState(ApiClient& client, std::string appid, models::MiniAppCard card)
      : api_(client.within(cancelScope())), writes_(client), appid_(std::move(appid)), opened_(std::move(card)) {}

  struct Section {
    std::string title;
    std::vector<std::string> lines;
  };

  Task<void> load();
  // After `signIn` yields true: star or unstar, then reload. The failure's message, if any.
  Task<std::optional<std::string>> star(bool on, std::function<Task<bool>()> signIn);

  const std::optional<models::MiniAppDetail>& detail() const { return detail_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::string& appid() const { return appid_; }
  // The loaded detail's card, else the one the page was opened with.
  const models::MiniAppCard& card() const { return detail_ ? detail_->card : opened_; }
  bool onlyError() const { return error_ && !detail_; }
  bool canOpen() const { return detail_ && detail_->available; }
  bool starred() const { return detail_ && detail_->me.starred; }
  // The line of an unavailable mini-app; none while loading or when available.
  std::optional<std::string> unavailableLine() const;
  // The text "复制链接" puts on the clipboard: none before the detail or when it has no
  // link, so an empty link never wipes the user's clipboard.
  std::optional<std::string> linkToCopy() const;
  // The version line ("1.2.0(build 7) · 2026-10-02 发布"); none without a version.
  std::optional<std::string> versionLine() const;
  // The sections under the buttons, in order; empty before the detail.
  std::vector<Section> sections() const;

 private:
  ApiClient api_;
  ApiClient& writes_;
  std::string appid_;
  models::MiniAppCard opened_;
  std::optional<models::MiniAppDetail> detail_;
  std::optional<std::string> error_;
};

class ReportState : public ScreenState {
 public:
  ReportState(ApiClient& client, std::string appid) : api_(client), appid_(std::move(appid)) {}

  // Once chosen a reason can change but never clear.
  void choose(const std::string& code);
  void setDetail(std::string text) { detail_ = std::move(text); }
  // Sends the reason and the trimmed description; true once the server took it.
  Task<bool> send();

  const std::optional<std::string>& reason() const { return reason_; }
  const std::string& detail() const { return detail_; }
  bool sending() const { return sending_; }
  const std::optional<std::string>& error() const { return error_; }
  bool canSend() const { return reason_ && !sending_; }
  std::string hint() const;

 private:
  ApiClient& api_;
  std::string appid_;
  std::optional<std::string> reason_;
  std::string detail_;
  bool sending_ = false;
  std::optional<std::string> error_;
};

}  // namespace miniapp
