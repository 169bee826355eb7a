/*
 * Turns the statistics' daily trend into a three-way split and runs the two jobs behind the page:
 * loading those statistics and checking the ledger through PhoneWitness. verify and becomeWitness
 * share cycle, which reports failure as an empty result, and they write to the state only if it is
 * still mounted.
 */
#include "app/trust/trust_state.h"

#include <glib.h>

#include <algorithm>

#include "runtime/num_format.h"
#include "runtime/prefs.h"
#include "shared/models/lenient.h"
#include "shared/client/api_client.h"

namespace trust {

namespace {

int64_t cents(const Json& row, const char* key) {
  if (auto whole = lenient::integer(row, key)) return *whole;
  return static_cast<int64_t>(lenient::numberOr(row, key));  // a fraction of a cent goes
}

}  // namespace

// Weights are parts per thousand, held between 1 and 1000: 8500, 1500 and 0 of 10000 cents give
// 850, 150 and 1. An empty trend gives a total of 0 and three weights of 1.
Flow flowOf(const Json& stats) {
  Flow f;
  for (const auto& row : lenient::list(stats, "trend")) {
    f.merchant += cents(row, "merchant_net");
    f.rider += cents(row, "rider_amount");
    f.platform += cents(row, "commission") + cents(row, "voucher_fee");
  }
  f.total = f.merchant + f.rider + f.platform;
  const std::array<int64_t, 3> parts{f.merchant, f.rider, f.platform};
  for (size_t i = 0; i < 3; ++i)
    f.weights[i] = std::clamp<int64_t>(f.total > 0 ? parts[i] * 1000 / f.total : 0, 1, 1000);
  return f;
}

// Integer division drops the cents: 199 becomes ¥1.
std::string legendYuan(int64_t c) { return "¥" + std::to_string(c / 100); }

std::string legendShare(int64_t part, int64_t total) {
  if (total <= 0) return "0";
  return num_format::fixed(static_cast<double>(part) * 100.0 / static_cast<double>(total), 1);
}

TrustState::TrustState(ApiClient& api, prefs::Store& store) : api_(api), store_(store) {}

Task<void> TrustState::load() {
  auto self = shared_from_this();
  ApiClient scoped = api_.within(cancelScope());
  Task<Json> call = scoped.statsOverview();
  co_await stats_.load(*this, newGeneration(), std::move(call));
}

std::optional<std::string> TrustState::error() const {
  if (const auto& e = stats_.error()) return e->message;
  return std::nullopt;
}

Task<std::optional<WitnessResult>> TrustState::cycle(bool report) {
  std::optional<WitnessResult> result;
  try {
    // Closing the page ends the cycle's calls, so none comes back to a page that is gone.
    ApiClient scoped = api_.within(cancelScope());
    PhoneWitness witness(scoped, store_);
    result = co_await witness.runCycle(report);
  } catch (const std::exception& e) {
    // The page says the check is unavailable; the reason is for debugging only.
    g_debug("witness cycle failed: %s", e.what());
  }
  co_return result;
}

// The stored choice is announced before the check starts. A failed cycle still clears verifying_,
// so the page leaves its progress line.
Task<void> TrustState::verify() {
  auto self = shared_from_this();
  const bool on = PhoneWitness::enabled(store_);
  witnessOn_ = on;
  changed.emit();
  std::optional<WitnessResult> result = co_await cycle(on);
  if (!mounted()) co_return;
  if (result) witness_ = std::move(result);
  verifying_ = false;
  changed.emit();
}

// The choice is stored before the cycle runs, so reporting stays on even when this returns false.
Task<bool> TrustState::becomeWitness() {
  auto self = shared_from_this();
  PhoneWitness::setEnabled(store_, kNodeName);
  witnessOn_ = true;
  changed.emit();
  std::optional<WitnessResult> result = co_await cycle(true);
  if (!result || !mounted()) co_return false;
  witness_ = std::move(result);
  changed.emit();
  // Detached, so the caller gets its answer without waiting for the new statistics.
  detach(load());
  co_return true;
}

}  // namespace trust
