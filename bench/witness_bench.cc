// Phone witness figures: a ledger of 1,000 generated days × 100 rows (100,000 entries)
// verified in process (canonical form, SHA-256, row rules), and a full cycle over 1,000
// days against the fake platform on loopback.
#include <glib.h>

#include <chrono>
#include <cstdio>

#include "area_transparency.h"
#include "fake_platform.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "shared/client/api_client.h"
#include "shared/trust/witness_service.h"
#include "support/main_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes a steady clock's time point, so changes to the system's wall clock do not distort the
// figures.
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

size_t rowsOf(const witness_service::Json& p);

// A day of exactly 100 rows: the generated day's families, then merchant and rider rows.
witness_service::Json bigDay(int n) {
  // Going through text gives this file's Json type, whatever JSON type dayPayload returns.
  witness_service::Json p = witness_service::Json::parse(area_transparency::dayPayload(n).dump());
  auto& merchants = p["merchant_rows"];
  auto& riders = p["rider_rows"];
  int64_t riderSum = p["totals"]["rider_amount"].get<int64_t>();
  // Starts at the rows already there, so a day with 30 rows gets 70 more, B30 to B99.
  for (size_t k = rowsOf(p); k < 100; ++k) {
    const std::string o = "B" + std::to_string(k);
    if (k % 2 == 0) {
      // For k = 10 food is 1070, the commission 53 (53.5 cut down) and the net 1017. Taking the
      // net by subtraction keeps commission and net adding up to food.
      const int64_t food = 1000 + static_cast<int64_t>(k) * 7;
      merchants.push_back({{"o", o}, {"food", food}, {"commission", food / 20}, {"net", food - food / 20}, {"kind", "order"}});
    } else {
      riders.push_back({{"o", o}, {"amount", 500}, {"kind", "earning"}});
      riderSum += 500;
    }
  }
  // The total has to follow the rider rows added above.
  p["totals"]["rider_amount"] = riderSum;
  return p;
}

// Counts the items of the top-level arrays. The fund's rows sit inside an object, which the loop
// skips, so they are added separately; rider_fund must exist, as a const lookup cannot insert it.
size_t rowsOf(const witness_service::Json& p) {
  size_t n = 0;
  for (const auto& [k, v] : p.items())
    if (v.is_array()) n += v.size();
  return n + p["rider_fund"]["rows"].size();
}

}  // namespace

int main() {
  // Has to be a writable array: g_mkdtemp fills in the X characters in place.
  char tmpl[] = "/tmp/kv_witness_bench_XXXXXX";
  const std::string dir = g_mkdtemp(tmpl);
  prefs::useStoreAt(dir + "/prefs.sqlite");
  secrets::forceFallback(true);

  std::vector<witness_service::Json> days;
  size_t entries = 0;
  for (int i = 1; i <= 1000; ++i) {
    days.push_back(bigDay(i));
    entries += rowsOf(days.back());
  }
  // Started after the days are built, so generating them is not timed.
  const auto start = Clock::now();
  std::string chain(64, '0');
  size_t problems = 0;
  for (const auto& d : days) {
    // Each link hashes the previous link's hex text followed by the day's own hash, so changing
    // one day changes every later link. The first link is given as 64 characters, the length of a
    // SHA-256 in hex.
    chain = witness_service::sha256Hex(chain + witness_service::sha256Hex(witness_service::canonicalJson(d)));
    problems += witness_service::verifyRows(d).size();
  }
  const double inProcess = seconds(start);
  std::printf("in process: %zu entries in %zu days, %.3f s, %.0f entries/s (%zu problems)\n", entries, days.size(), inProcess,
              entries / inProcess, problems);

  fake::FakePlatform platform;
  auto& model = platform.model<area_transparency::Model>();
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    char buf[16];
    // Twelve months of 28 days make 336 distinct, valid dates a year, in rising order: i = 336
    // gives 2021-01-01 and i = 999 gives 2022-12-20.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 2020 + i / 336, 1 + i % 336 / 28, 1 + i % 28);
    names.push_back(buf);
  }
  model.generate(names);
  ApiClient api(platform.origin());
  const auto cycleStart = Clock::now();
  PhoneWitness witness(api);
  const WitnessResult r = test_loop::await(witness.runCycle(false), std::chrono::minutes(10));
  const double cycle = seconds(cycleStart);
  std::printf("cycle against the fake: %lld days, ok=%d, %.3f s, %.0f days/s\n", static_cast<long long>(r.days), r.ok, cycle, r.days / cycle);
  const auto again = Clock::now();
  // A separate object, so whatever it knows of the first cycle comes from outside the first
  // witness.
  PhoneWitness second(api);
  test_loop::await(second.runCycle(false), std::chrono::minutes(1));
  std::printf("a second cycle (nothing new): %.3f s\n", seconds(again));
  return 0;
}
