/*
 * Loads and shapes the data behind three mini app screens: the catalogue, one app's detail and a
 * report. A load keeps its own object alive, waits for the client, then stores either the answer
 * or an error text and emits changed. The const methods derive rows, chips and lines from what was
 * stored, so they can be called at any time, even before the first answer. Answers that come after
 * unmounting are not stored.
 */
#include "app/miniapp/catalog_state.h"

#include <cstdio>
#include <map>

#include "runtime/text.h"
#include "shared/client/api_args.h"
#include "shared/client/api_errors.h"
#include "shared/models/iso_time.h"

namespace pages {

std::string _date(const kv_clock::WallTime& t) {
  const iso_time::Local l = iso_time::local(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", l.year, l.month, l.day);
  return buf;
}

std::string capabilityLabel(const std::string& capability) {
  static const std::map<std::string, std::string> labels = {
      {"initData", "识别你是谁(按应用隔离的编号,不含手机号)"},
      {"storage", "云存储(只存你在这个小程序里的数据)"},
      {"share", "系统分享"},
      {"haptics", "触感反馈"},
      {"popup", "弹窗"},
      {"openLink", "打开外部链接(先问你)"},
      {"fullscreen", "全屏"},
      {"orientation", "锁定屏幕方向"},
      {"profile", "昵称和头像(要你同意)"},
  };
  auto it = labels.find(capability);
  // An unknown capability shows its raw key, so one that is missing from the table still gets a
  // line.
  return it == labels.end() ? capability : it->second;
}

// ReportState::hint tests for R701 by its code, so a change to that entry has to be made there
// too.
const std::vector<ReportReason>& reportReasons() {
  static const std::vector<ReportReason> reasons = {
      {"R101", "打不开或功能用不了"}, {"R102", "和介绍说的不一样"}, {"R204", "要我分享、关注、下载才能用"},
      {"R205", "虚假宣传"},           {"R201", "违法违规内容"},     {"R202", "色情低俗"},
      {"R203", "赌博"},               {"R501", "仿冒Corvane或别的品牌"}, {"R303", "没经我同意拿我的信息"},
      {"R207", "引导我去别处交易"},   {"R701", "其他"},
  };
  return reasons;
}

}  // namespace pages

namespace miniapp {

namespace {

// These wrappers take the strings and the query by value, so the arguments live in the coroutine's
// frame until the request is done; the client is a reference and must outlive it.
Task<models::MiniAppCatalog> callCatalog(ApiClient& api, MiniAppCatalogQuery q) { co_return co_await api.miniAppCatalog(q); }
Task<models::MiniAppDetail> callDetail(ApiClient& api, std::string appid) { co_return co_await api.miniAppDetail(appid); }
Task<void> callStar(ApiClient& api, std::string appid, bool on) { co_await api.miniAppStar(appid, on); }
Task<void> callReport(ApiClient& api, std::string appid, std::string code, std::string detail) {
  co_await api.miniAppReport(appid, code, detail);
}

}  // namespace

// ---- catalogue

Task<void> CatalogState::load() {
  auto self = shared_from_this();
  // Counts overlapping loads, so that the loading flag drops with the last one: two loads go 1, 2,
  // 1, 0 and only the 0 clears it.
  ++running_;
  loading_ = true;
  changed.emit();
  MiniAppCatalogQuery q;
  // The game chip is sent as a kind, not as a category; without a filter neither is sent.
  if (filter_ == std::string("game")) q.kind = "game";
  else if (filter_) q.category = filter_;
  q.q = search_;
  q.limit = 100;
  try {
    models::MiniAppCatalog got = co_await callCatalog(api_, q);
    if (mounted()) {
      catalog_ = std::move(got);
      error_.reset();
    }
  } catch (...) {
    // The previous catalogue is kept, but body() puts the error before it until a load succeeds.
    if (mounted()) error_ = api_errors::messageOf(std::current_exception(), "加载失败");
  }
  if (!mounted()) co_return;
  if (--running_ == 0) loading_ = false;
  changed.emit();
}

void CatalogState::setSearch(std::string text) {
  search_ = std::move(text);
  changed.emit();
}

Task<void> CatalogState::clearSearch() {
  search_.clear();
  return load();
}

Task<void> CatalogState::choose(std::optional<std::string> key) {
  filter_ = std::move(key);
  return load();
}

CatalogState::Body CatalogState::body() const {
  if (error_) return Body::error;
  // An old list stays on screen during a reload; the spinner appears only without a catalogue or
  // while an empty one is reloading.
  if (!catalog_ || (loading_ && catalog_->items.empty())) return Body::spinner;
  if (!catalog_->items.empty()) return Body::rows;
  return Body::empty;
}

std::string CatalogState::emptyText() const {
  return search_.empty() ? "这个分类下还没有小程序" : "没有找到「" + search_ + "」";
}

std::vector<std::pair<std::optional<std::string>, std::string>> CatalogState::chips() const {
  // The two fixed chips are there before any answer; the first has no key and so clears the filter
  // in choose().
  std::vector<std::pair<std::optional<std::string>, std::string>> out = {{std::nullopt, "全部"}, {"game", "小游戏"}};
  if (catalog_)
    for (const auto& c : catalog_->categories) out.emplace_back(c.key, c.label);
  return out;
}

// ---- detail

Task<void> DetailState::load() {
  auto self = shared_from_this();
  try {
    models::MiniAppDetail got = co_await callDetail(api_, appid_);
    if (!mounted()) co_return;
    detail_ = std::move(got);
    error_.reset();
  } catch (...) {
    if (!mounted()) co_return;
    error_ = api_errors::messageOf(std::current_exception(), "加载失败");
  }
  changed.emit();
}

// No value means success, a refused sign-in or an unmounted page; a text is an error for the
// caller. After the write the detail is fetched again, so the stored star state comes from the
// server.
Task<std::optional<std::string>> DetailState::star(bool on, std::function<Task<bool>()> signIn) {
  auto self = shared_from_this();
  const bool in = co_await signIn();
  if (!in || !mounted()) co_return std::nullopt;
  try {
    co_await callStar(writes_, appid_, on);
  } catch (...) {
    co_return api_errors::messageOf(std::current_exception(), "操作失败");
  }
  if (!mounted()) co_return std::nullopt;
  try {
    models::MiniAppDetail got = co_await callDetail(api_, appid_);
    if (!mounted()) co_return std::nullopt;
    detail_ = std::move(got);
    error_.reset();
    changed.emit();
  } catch (...) {
    if (!mounted()) co_return std::nullopt;
    // The star was saved and only the refresh failed: the old detail stays and error_ is
    // untouched.
    co_return api_errors::messageOf(std::current_exception(), "加载失败");
  }
  co_return std::nullopt;
}

std::optional<std::string> DetailState::unavailableLine() const {
  if (!detail_ || detail_->available) return std::nullopt;
  if (detail_->status == "suspended") return "这个小程序已被平台暂停";
  return "这个小程序暂时下架了(" + detail_->statusLabel + ")";
}

std::optional<std::string> DetailState::linkToCopy() const {
  if (!detail_ || detail_->link.empty()) return std::nullopt;
  return detail_->link;
}

std::optional<std::string> DetailState::versionLine() const {
  if (!detail_ || !detail_->version) return std::nullopt;
  const auto& v = *detail_->version;
  std::string line = v.version + "(build " + std::to_string(v.build) + ")";
  if (v.releasedAt) line += " · " + pages::_date(*v.releasedAt) + " 发布";
  return line;
}

std::vector<DetailState::Section> DetailState::sections() const {
  std::vector<Section> out;
  if (!detail_) return out;
  const auto& d = *detail_;
  if (!d.description.empty()) out.push_back({"介绍", {d.description}});
  // versionLine() has a value only when d.version is set, which is what allows the sha256 access.
  if (const auto v = versionLine()) out.push_back({"版本", {*v, "SHA-256 " + d.version->sha256}});
  Section caps{"用到的能力", {}};
  for (const auto& c : d.capabilities) caps.lines.push_back("· " + pages::capabilityLabel(c));
  // Added even without lines, unlike the description, version, server and privacy sections.
  out.push_back(std::move(caps));
  Section data{"收集哪些信息", {}};
  if (d.dataDeclaration.empty()) data.lines.push_back("开发者声明:不收集任何信息");
  for (const auto& u : d.dataDeclaration) data.lines.push_back("· " + u.field + ":" + u.purpose);
  out.push_back(std::move(data));
  if (!d.requestDomains.empty()) {
    Section domains{"会连接的服务器", {}};
    for (const auto& r : d.requestDomains) domains.lines.push_back("· " + r);
    out.push_back(std::move(domains));
  }
  if (!d.privacyPolicy.empty()) out.push_back({"隐私政策", {d.privacyPolicy}});
  return out;
}

// ---- report

void ReportState::choose(const std::string& code) {
  reason_ = code;
  changed.emit();
}

std::string ReportState::hint() const {
  return reason_ == std::string("R701") ? "选了「其他」,请写明是什么情况" : "补充说明(可选)";
}

Task<bool> ReportState::send() {
  // Turns away a second tap while a report is on its way, and a report without a reason.
  if (!reason_ || sending_) co_return false;
  auto self = shared_from_this();
  sending_ = true;
  error_.reset();
  changed.emit();
  // Reason and detail are copied before the wait, so edits made while sending do not alter this
  // report.
  const std::string code = *reason_;
  const std::string detail = text::trim(detail_);
  try {
    co_await callReport(api_, appid_, code, detail);
  } catch (...) {
    if (mounted()) {
      sending_ = false;
      error_ = api_errors::messageOf(std::current_exception(), "提交失败");
      changed.emit();
    }
    co_return false;
  }
  if (mounted()) {
    sending_ = false;
    changed.emit();
  }
  // True even after unmounting, as the call itself went through.
  co_return true;
}

}  // namespace miniapp
