// The check-up page's readers, formatters and, per dataset, the verdict and summary
// with the figures its body shows. Every dataset is read defensively: no field is
// required and no wrong type fails the page. No GTK here.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "runtime/kv_clock.h"
#include "shared/models/lenient.h"

namespace transparency {

using Json = nlohmann::ordered_json;

enum class Verdict { loading, ok, warn, bad, dead };
enum class Tone { good, warn, bad, none };

// ---- readers ----
// The member `key` of an object; null for anything else. Texts that count as absent
// when of another type are read with lenient::text and lenient::textOr.
using lenient::at;
// A number rounded half away from zero; anything else 0.
int64_t readInt(const Json& v);
std::optional<double> readDbl(const Json& v);
std::vector<Json> readList(const Json& v);  // its object elements
const Json& readMap(const Json& v);         // an empty object for non-objects
std::vector<std::string> readStrs(const Json& v);
// A value's text form: texts unchanged, numbers as written, null as "null".
std::string textOf(const Json& v);
bool isTrue(const Json& v);
bool nonEmptyObject(const Json& v);

// ---- formatters ----
std::string pct(std::optional<double> fraction);  // "5.00%", "—"
std::string fx(const Json& v);                     // one decimal, "0.0" for non-numbers
std::string yuan(int64_t cents);                   // "−¥1,234.56"
std::string timeText(const Json& v);               // local "MM-DD HH:mm"
// The 90 local days ending today, oldest first, stepping by calendar days.
std::vector<std::string> calendar(kv_clock::WallTime now);

struct Judged {
  Verdict verdict = Verdict::ok;
  std::string summary;
};

// ---- money ----
struct Funds {
  int64_t income = 0, spend = 0, retained = 0, incomeItems = 0, spendItems = 0;
  bool consistent = true;
};
Funds fundsOf(const Json& d);
Judged judgeFunds(const Json& d);

struct Compensation {
  int64_t total = 0, month = 0;
};
Compensation compensationOf(const Json& d);
Judged judgeCompensation(const Json& d);

struct Fairness {
  int64_t window = 0;
  std::optional<double> rate, cap, per100Sum;
  bool overCap = false, notClosed = false;
};
Fairness fairnessOf(const Json& d);
Judged judgeFairness(const Json& d);

Judged judgeReports(const Json& d);

// ---- service ----
struct DayStrip {
  std::vector<Tone> tones;  // one per calendar day
  int64_t missing = 0;
};
struct Uptime {
  DayStrip strip;
  double mean = 0;
  std::optional<Json> worst;  // the record of the worst day
  bool healthy = false;
  int64_t probesPerDay = 288;
};
Uptime uptimeOf(const Json& d, const std::vector<std::string>& days);
Judged judgeUptime(const Json& d, const std::vector<std::string>& days);
Judged judgeDispatch(const Json& d);
Judged judgeKitchen(const Json& d);

// ---- audit, governance, change log ----
struct Audit {
  DayStrip strip;
  int64_t runs = 0, badDays = 0, problems = 0, window = 0;
};
Audit auditOf(const Json& d, const std::vector<std::string>& days);
Judged judgeAudit(const Json& d, const std::vector<std::string>& days);
Judged judgeGovernance(const Json& d);
Judged judgeChangelog(const Json& d);
// A customer-service month's line and whether its 24-hour ratio is below 90 %.
std::pair<std::string, bool> ticketLine(const Json& month);

}  // namespace transparency
