/*
 * Keeps one slot per public dataset and turns each slot into a verdict. loadAll starts a fetch for
 * each slot; fetch, also used alone for a retry, calls the table's request at that index and
 * stores the reply or the failure's message. The index ties the table to slots_, and judged reads
 * both through it. Listeners hear of progress through the changed signal, which fetch stops
 * emitting once the state is unmounted.
 */
#include "app/trust/transparency_state.h"

#include <vector>

#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"

namespace transparency {

// A row's position is its slot index, while judged picks the rule by id, so rows can move without
// changing their rule. A missing row would leave a null request for fetch to call.
const std::array<DatasetInfo, kDatasets>& datasets() {
  static const std::array<DatasetInfo, kDatasets> table{{
      {Dataset::audit, "账目核对", "rule_folder", true, [](ApiClient& a) { return a.auditPublic(); }},
      {Dataset::funds, "资金去向", "account_balance_wallet", true, [](ApiClient& a) { return a.fundsPublic(); }},
      {Dataset::compensation, "平台赔付", "volunteer_activism", true, [](ApiClient& a) { return a.compensationPublic(); }},
      {Dataset::fairness, "分账公平", "balance", false, [](ApiClient& a) { return a.fairnessPublic(); }},
      {Dataset::reports, "月度财报", "receipt_long", false, [](ApiClient& a) { return a.reportsPublic(); }},
      {Dataset::uptime, "系统可用率", "monitor_heart", false, [](ApiClient& a) { return a.uptimePublic(); }},
      {Dataset::dispatch, "派单算法", "alt_route", false, [](ApiClient& a) { return a.dispatchSpec(); }},
      {Dataset::kitchen, "明厨亮灶", "videocam", false, [](ApiClient& a) { return a.kitchenCamSpec(); }},
      {Dataset::governance, "治理留痕", "gavel", false, [](ApiClient& a) { return a.governancePublic(); }},
      {Dataset::changelog, "版本与更新", "history", false, [](ApiClient& a) { return a.changelogPublic(); }},
  }};
  return table;
}

TransparencyState::TransparencyState(ApiClient& api) : api_(api) {}

Task<void> TransparencyState::loadAll() {
  auto self = shared_from_this();
  std::vector<Task<void>> running;
  running.reserve(kDatasets);
  for (size_t i = 0; i < kDatasets; ++i) running.push_back(fetch(i));
  for (auto& t : running) co_await t;
}

Task<void> TransparencyState::fetch(size_t i) {
  auto self = shared_from_this();
  // Earlier data stays in the slot during a retry; judged checks loading before using data, so the
  // section still reads as loading.
  if (mounted()) {
    slots_[i].loading = true;
    slots_[i].error.reset();
    changed.emit();
  }
  std::optional<Json> reply;
  std::string failure;
  const auto request = datasets()[i].request;
  try {
    Task<Json> call = request(api_);
    reply = co_await call;
  } catch (...) {
    failure = api_errors::messageOf(std::current_exception(), api_errors::kOther);
  }
  if (!mounted()) co_return;
  Slot& s = slots_[i];
  s.loading = false;
  if (reply) {
    s.data = std::move(reply);
  } else {
    s.error = failure;
  }
  changed.emit();
}

// Failures count as done: seven replies, one failure and two slots still loading give 8 here and 1
// from failed.
size_t TransparencyState::done() const {
  size_t n = 0;
  for (const auto& s : slots_) n += s.loading ? 0 : 1;
  return n;
}

size_t TransparencyState::failed() const {
  size_t n = 0;
  for (const auto& s : slots_) n += s.error ? 1 : 0;
  return n;
}

// The order of the checks matters: a failed retry can leave older data in the slot, and the error
// must win over it.
Judged TransparencyState::judged(size_t i, const std::vector<std::string>& days) const {
  const Slot& s = slots_.at(i);
  if (s.error) return {Verdict::dead, "这项暂时取不到"};
  if (s.loading || !s.data) return {Verdict::loading, "正在取…"};
  const Json& d = *s.data;
  switch (datasets()[i].id) {
    case Dataset::audit: return judgeAudit(d, days);
    case Dataset::funds: return judgeFunds(d);
    case Dataset::compensation: return judgeCompensation(d);
    case Dataset::fairness: return judgeFairness(d);
    case Dataset::reports: return judgeReports(d);
    case Dataset::uptime: return judgeUptime(d, days);
    case Dataset::dispatch: return judgeDispatch(d);
    case Dataset::kitchen: return judgeKitchen(d);
    case Dataset::governance: return judgeGovernance(d);
    case Dataset::changelog: return judgeChangelog(d);
  }
  return {Verdict::loading, "正在取…"};
}

}  // namespace transparency
