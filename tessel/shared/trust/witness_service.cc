/*
 * Checks a published ledger on the device by recomputing its hash chain and testing each fetched
 * day's rows against bookkeeping rules. runCycle() compares the server's anchors with those
 * remembered in the store, then walks the days in order: the payload is put into canonical JSON,
 * hashed, chained to the day before and compared with the anchor, and verifyRows() looks for
 * broken rules. Broken rules and hashes are collected as problem texts, whereas data of the wrong
 * shape throws LedgerError and ends the cycle before anything is stored. A day that passed is
 * skipped later as long as the chain before it is unchanged.
 */
#include "shared/trust/witness_service.h"

#include <glib.h>
#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "runtime/num_format.h"
#include "runtime/prefs.h"
#include "runtime/text.h"
#include "shared/client/api_client.h"
#include "shared/models/lenient.h"
#include "shared/trust/ledger_genesis.h"

namespace witness_service {

namespace {

void writeString(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Writes without white space and with sorted keys. The text is hashed, so a change of a single
// byte here can make payload hashes differ from the stated ones.
void writeCanonical(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      // Keys sort by UTF-16 units, not UTF-8 bytes. The two differ above U+FFFF: U+1F600 starts
      // with unit D83D and sorts before U+FF01, while its UTF-8 bytes sort after.
      std::vector<std::pair<std::u16string, const std::string*>> keys;
      keys.reserve(v.size());
      for (auto it = v.begin(); it != v.end(); ++it) keys.emplace_back(text::toUtf16(it.key()), &it.key());
      std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out += '{';
      bool first = true;
      for (const auto& [units, key] : keys) {
        if (!first) out += ',';
        first = false;
        writeString(out, *key);
        out += ':';
        writeCanonical(out, v.at(*key));
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        writeCanonical(out, e);
      }
      out += ']';
      break;
    }
    case Json::value_t::string: writeString(out, v.get_ref<const std::string&>()); break;
    case Json::value_t::number_integer: out += std::to_string(v.get<int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<uint64_t>()); break;
    case Json::value_t::number_float: out += num_format::shortest(v.get<double>()); break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    default: out += "null"; break;
  }
}

// A value as a problem text shows it: texts bare, numbers as the row holds them.
std::string shown(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return canonicalJson(v);
}

using lenient::at;

// A number the rule cannot do without.
double required(const Json& row, const char* key, const char* family) {
  const Json& v = at(row, key);
  // Throws instead of reporting a problem, because without the number the rule cannot be
  // evaluated.
  if (!v.is_number()) throw LedgerError(std::string(family) + " 缺少数值字段 " + key);
  return v.get<double>();
}

// A missing or non-numeric value counts as unequal, so it becomes a problem text instead of an
// exception.
bool equalsNumber(const Json& v, double expected) { return v.is_number() && v.get<double>() == expected; }

double rate(const Json& payload, const char* key, double fallback) {
  return lenient::numberOr(payload, key, fallback);
}

std::string percent(double r) { return std::to_string(std::llround(r * 100)); }

std::vector<Json> rowsOf(const Json& value, const char* what) {
  std::vector<Json> out;
  // An absent list counts as empty, and entries that are not objects are skipped; any other value
  // that is not a list is an error.
  if (value.is_null()) return out;
  if (!value.is_array()) throw LedgerError(std::string(what) + " 不是列表");
  for (const auto& e : value)
    if (e.is_object()) out.push_back(e);
  return out;
}

std::vector<Json> rowsAt(const Json& payload, const char* key) { return rowsOf(at(payload, key), key); }

double sumOf(const Json& payload, const char* key, const char* field, const char* kind = nullptr) {
  double total = 0;
  for (const auto& row : rowsAt(payload, key)) {
    if (kind && !(at(row, "kind").is_string() && at(row, "kind").get<std::string>() == kind)) continue;
    total += required(row, field, key);
  }
  return total;
}

// The sign an amount must have for each kind. The merchant list has no fault_reversal, so there
// that kind is reported as unknown.
struct FaultFamily {
  const char* key;
  const char* label;
  std::vector<std::pair<const char*, int>> signs;
};

const std::vector<FaultFamily>& faultFamilies() {
  static const std::vector<FaultFamily> families{
      {"rider_fault_rows", "骑手判责行", {{"fault_reversal", -1}, {"fault_charge", -1}, {"fault_refund", 1}}},
      {"merchant_fault_rows", "商家判责行", {{"fault_charge", -1}, {"fault_refund", 1}}},
  };
  return families;
}

std::optional<int> signFor(const FaultFamily& f, const Json& kind) {
  if (!kind.is_string()) return std::nullopt;
  for (const auto& [name, sign] : f.signs)
    if (kind.get<std::string>() == name) return sign;
  return std::nullopt;
}

}  // namespace

std::string canonicalJson(const Json& value) {
  std::string out;
  writeCanonical(out, value);
  return out;
}

std::string sha256Hex(const std::string& text) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  std::string out = g_checksum_get_string(sum);
  g_checksum_free(sum);
  return out;
}

// Sums four sources: merchant adjustments, fault refunds to either side and appeal refunds. Net
// 200, refunds 300 and 0 and an appeal refund of 150 give 650; an absent list adds 0.
double platformCorrection(const Json& payload) {
  return sumOf(payload, "merchant_rows", "net", "adjustment") +
         sumOf(payload, "merchant_fault_rows", "amount", "fault_refund") +
         sumOf(payload, "rider_fault_rows", "amount", "fault_refund") + sumOf(payload, "appeal_refund_rows", "amount");
}

// Goes on after a broken rule, so one call can return many texts; an empty result means the rules
// held.
std::vector<std::string> verifyRows(const Json& payload) {
  if (!payload.is_object()) throw LedgerError("账本内容不是对象");
  std::vector<std::string> out;
  const double cap = rate(payload, "commission_rate_max", 0.06);
  const double voucherRate = rate(payload, "voucher_rate", 0.03);
  const double stayRate = rate(payload, "stay_rate", 0.05);

  for (const auto& r : rowsAt(payload, "merchant_rows")) {
    const double food = required(r, "food", "merchant_rows"), commission = required(r, "commission", "merchant_rows");
    const std::string o = shown(at(r, "o"));
    if (!equalsNumber(at(r, "net"), food - commission)) out.push_back("商家行 " + o + ": 净额恒等式不成立");
    // The absolute values let negative rows meet the same cap, and the 1 leaves room for rounding.
    // At food 2600 and a cap of 0.06, a commission of 156 passes and 158 is reported.
    if (std::fabs(commission) > std::fabs(food) * cap + 1) out.push_back("商家行 " + o + ": 佣金超过 " + percent(cap) + "%");
  }
  for (const auto& r : rowsAt(payload, "rider_rows")) {
    const double amount = required(r, "amount", "rider_rows");
    const std::string o = shown(at(r, "o")), kind = shown(at(r, "kind"));
    if (amount < 0) {
      out.push_back("骑手行 " + o + ": 配送费被冲回(" + kind + ")");
    } else if (kind != "earning" && kind != "adjustment") {
      out.push_back("骑手行 " + o + ": 未知入账类型 " + kind);
    }
  }
  for (const auto& r : rowsAt(payload, "voucher_rows")) {
    const double gross = required(r, "gross", "voucher_rows");
    // Cut toward zero, with no tolerance: gross 1990 at 0.03 gives 59.7, so the fee must be 59 and
    // the net 1931.
    const double fee = std::trunc(gross * voucherRate);
    if (!equalsNumber(at(r, "fee"), fee) || !equalsNumber(at(r, "net"), gross - fee))
      out.push_back("团购行 " + shown(at(r, "p")) + ": 服务费不是 " + percent(voucherRate) + "%");
  }
  for (const auto& r : rowsAt(payload, "stay_rows")) {
    const double gross = required(r, "gross", "stay_rows"), fee = required(r, "fee", "stay_rows"),
                 net = required(r, "net", "stay_rows");
    const std::string s = "住宿行 " + shown(at(r, "s")) + ": ";
    const Json& kind = at(r, "kind");
    if (kind == "settle") {
      if (net != gross - fee) out.push_back(s + "净额恒等式不成立");
      if (fee > gross * stayRate + 1) out.push_back(s + "佣金超过 " + percent(stayRate) + "%");
    } else if (kind == "penalty") {
      // A penalty carries no fee and a net below zero that does not exceed the gross in size: for
      // gross 10000, from -10000 up to but not including 0.
      if (!(fee == 0 && -gross <= net && net < 0)) out.push_back(s + "违约金行越界");
    } else {
      // Any other kind lands here, so an unknown one is held to the rules for a cancellation or
      // no-show.
      if (fee != 0) out.push_back(s + "取消/未入住不应产生佣金");
      if (!(0 <= net && net <= gross)) out.push_back(s + "扣款超出房费");
    }
  }
  for (const auto& family : faultFamilies()) {
    for (const auto& r : rowsAt(payload, family.key)) {
      const std::string o = shown(at(r, "o")), kind = shown(at(r, "kind"));
      const auto sign = signFor(family, at(r, "kind"));
      if (!sign) {
        out.push_back(std::string(family.label) + " " + o + ": 未知类型 " + kind);
        // No sign to test against, so the amount is not required here either.
        continue;
      }
      // A fault_charge of -300 times -1 is 300 and passes; +300 gives -300 and is reported. Zero
      // passes for both signs.
      if (required(r, "amount", family.key) * *sign < 0)
        out.push_back(std::string(family.label) + " " + o + ": " + kind + " 的金额 " + shown(at(r, "amount")) +
                      " 符号不对");
    }
  }
  const Json& fund = at(payload, "rider_fund");
  if (!fund.is_null() && !fund.is_object()) throw LedgerError("rider_fund 不是对象");
  for (const auto& r : rowsOf(at(fund, "rows"), "rider_fund.rows")) {
    const Json& kind = at(r, "kind");
    const bool known = kind == "payout" || kind == "return";
    if (!known || required(r, "amount", "rider_fund.rows") <= 0)
      out.push_back("保障金池行 " + shown(at(r, "o")) + ": " + shown(kind) + " " + shown(at(r, "amount")) +
                    " —— 只应有正数的支出(payout)和回池(return)");
  }
  for (const auto& r : rowsAt(payload, "appeal_refund_rows")) {
    if (required(r, "amount", "appeal_refund_rows") <= 0)
      out.push_back("申诉改判退款行 " + shown(at(r, "o")) + ": 金额 " + shown(at(r, "amount")) + " 不是正数");
  }

  const Json& totals = at(payload, "totals");
  // Without totals there is nothing to compare, so the sum checks are skipped.
  if (totals.is_object() && !totals.empty()) {
    const double riderSum = sumOf(payload, "rider_rows", "amount");
    // The sums are made before the keys are looked up, so a row without its number throws even if
    // totals lacks that entry.
    const std::vector<std::tuple<const char*, double, const char*>> table{
        {"stay_fee", sumOf(payload, "stay_rows", "fee"), "住宿服务费合计与逐行加总不一致"},
        {"rider_fault", sumOf(payload, "rider_fault_rows", "amount"), "骑手判责合计与逐行加总不一致"},
        {"merchant_fault", sumOf(payload, "merchant_fault_rows", "amount"), "商家判责合计与逐行加总不一致"},
        {"appeal_refund", sumOf(payload, "appeal_refund_rows", "amount"), "申诉改判退款合计与逐行加总不一致"},
        {"platform_correction", platformCorrection(payload), "平台纠错(申诉改判)合计与逐行加总不一致"},
    };
    // rider_amount must be there once totals has an entry; the sums in the table are compared only
    // when their key is present.
    if (!equalsNumber(at(totals, "rider_amount"), riderSum)) out.push_back("骑手合计与逐行加总不一致");
    for (const auto& [key, sum, problem] : table)
      if (totals.contains(key) && !equalsNumber(totals.at(key), sum)) out.push_back(problem);
  }
  return out;
}

std::string heartbeatMessage(const std::vector<std::string>& problems) {
  std::string joined;
  for (size_t i = 0; i < problems.size(); ++i) joined += (i ? "; " : "") + problems[i];
  if (text::utf16Length(joined) > kMessageUnits) joined = text::substringUtf16(joined, 0, kMessageUnits);
  return joined;
}

std::string newNodeId() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom() can return fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on until all 16 are there, which make 32 digits.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random source");
    }
    got += static_cast<size_t>(n);
  }
  std::string out;
  char buf[3];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

}  // namespace witness_service

using namespace witness_service;

namespace {

// A stored map of day → text; anything unreadable counts as nothing remembered.
Json storedMap(prefs::Store& store, const char* key) {
  const auto text = store.getString(key);
  if (!text) return Json::object();
  // Only an absent key gives an empty map. Text that does not parse yields a discarded value,
  // which is not an object, so it throws below as well.
  Json parsed = Json::parse(*text, nullptr, false);
  if (!parsed.is_object()) throw LedgerError(std::string(key) + " 已损坏");
  for (const auto& [day, hash] : parsed.items())
    if (!hash.is_string()) throw LedgerError(std::string(key) + " 已损坏");
  return parsed;
}

std::string textField(const Json& obj, const char* key, const char* what) {
  const Json& v = obj.is_object() && obj.contains(key) ? obj.at(key) : Json();
  if (!v.is_string()) throw LedgerError(std::string(what) + " 缺少文本字段 " + key);
  return v.get<std::string>();
}

}  // namespace

bool PhoneWitness::enabled(prefs::Store& store) { return store.getBool(kOnKey).value_or(false); }
bool PhoneWitness::enabled() { return enabled(prefs::instance()); }

void PhoneWitness::setEnabled(prefs::Store& store, const std::string& name) {
  store.setBool(kOnKey, true);
  if (!name.empty()) store.setString(kNameKey, name);
}
void PhoneWitness::setEnabled(const std::string& name) { setEnabled(prefs::instance(), name); }

PhoneWitness::PhoneWitness(ApiClient& api) : PhoneWitness(api, prefs::instance()) {}
PhoneWitness::PhoneWitness(ApiClient& api, prefs::Store& store) : api_(api), store_(store) {}

Task<WitnessResult> PhoneWitness::runCycle(bool report) {
  Json seen = storedMap(store_, kSeenKey);
  Json seenAfter = storedMap(store_, kSeenAfterKey);

  std::vector<Json> anchors;
  std::string after;
  while (true) {
    const std::string cursor = after;
    std::vector<Json> page = co_await api_.ledgerAnchors(cursor);
    for (const auto& a : page) {
      textField(a, "day", "锚点");
      textField(a, "chain_hash", "锚点");
    }
    // A short page is the last one. When the number of anchors is an exact multiple of the page
    // size, an empty page ends the loop.
    if (page.size() < kAnchorPage) {
      anchors.insert(anchors.end(), page.begin(), page.end());
      break;
    }
    // The day is the cursor and is compared as text, so days must sort as text in date order.
    const std::string last = page.back().at("day").get<std::string>();
    // A server that ignores `after` would hand out the same page forever.
    if (!cursor.empty() && last <= cursor) throw LedgerError("锚点分页没有前进");
    anchors.insert(anchors.end(), page.begin(), page.end());
    after = last;
  }

  std::map<std::string, std::string> current;
  for (const auto& a : anchors) current[a.at("day").get<std::string>()] = a.at("chain_hash").get<std::string>();

  std::vector<std::string> problems;
  for (const auto& [day, hash] : seen.items()) {
    auto it = current.find(day);
    if (it != current.end() && it->second != hash.get<std::string>()) problems.push_back("锚点被改: " + day);
  }
  for (const auto& [day, hash] : seen.items())
    if (!current.count(day)) problems.push_back("锚点消失: " + day);

  // A changed or vanished anchor puts every day in doubt: nothing remembered is skipped.
  // A day whose rows break a rule does not: it is fetched and reported again alone, and
  // the days after it, whose chain through it verified, stay remembered.
  const bool anchorsChanged = !problems.empty();
  // The chain hash up to the day before; it starts at the genesis text, so anchors have to come
  // oldest first.
  std::string running(ledger_genesis::kGenesis);
  std::string acceptedDay, acceptedHash;
  for (const auto& anchor : anchors) {
    const std::string day = anchor.at("day").get<std::string>();
    const std::string chainHash = anchor.at("chain_hash").get<std::string>();
    // A remembered day counts only if the hash that preceded it then equals running now; a new day
    // inserted before it forces a fetch.
    const bool remembered = seen.contains(day) && seenAfter.contains(day) && seenAfter.at(day) == running;
    if (remembered && !anchorsChanged) {
      running = seen.at(day).get<std::string>();
      acceptedDay = day;
      acceptedHash = running;
      continue;
    }
    const std::string dayName = day;
    const Json record = co_await api_.ledgerDay(dayName);
    const Json& payload = record.contains("payload") ? record.at("payload") : Json();
    if (!payload.is_object()) throw LedgerError(day + " 的账本内容不是对象");
    const std::string payloadHash = sha256Hex(canonicalJson(payload));
    // Hashes the two digests as joined text, 64 + 64 hexadecimal characters, not as raw bytes.
    const std::string next = sha256Hex(running + payloadHash);
    const Json& stated = record.contains("payload_hash") ? record.at("payload_hash") : Json();
    if (!(stated.is_string() && stated.get<std::string>() == payloadHash && next == chainHash)) {
      problems.push_back(day + ": 哈希链复算不一致");
      // Later days build on this hash, so they cannot be checked.
      break;
    }
    const std::vector<std::string> broken = verifyRows(payload);
    for (const auto& p : broken) problems.push_back(day + ": " + p);
    // Only a day whose rows hold is remembered, so a broken day is reported every cycle.
    if (broken.empty()) {
      seen[day] = next;
      seenAfter[day] = running;
    }
    // Moves on even after a broken rule, since the hash itself matched the anchor.
    running = next;
    acceptedDay = day;
    acceptedHash = next;
    // Tested after a whole day, so the list can end up longer than kMaxProblems.
    if (problems.size() > kMaxProblems) break;
  }

  // Both maps go out in one call, since a day is skipped only when the two fit together.
  store_.setMany({{kSeenKey, prefs::Value(seen.dump())}, {kSeenAfterKey, prefs::Value(seenAfter.dump())}});

  WitnessResult result;
  result.ok = problems.empty();
  // Counts remembered days, including those whose anchor vanished, since entries are not removed
  // from seen.
  result.days = static_cast<int64_t>(seen.size());
  result.verifiedDay = acceptedDay;
  result.chainHash = acceptedHash;
  result.problems = std::move(problems);
  if (report) co_await _heartbeat(result);
  co_return result;
}

Task<void> PhoneWitness::_heartbeat(WitnessResult result) {
  try {
    std::string nodeId = store_.getString(kNodeIdKey).value_or("");
    if (nodeId.empty()) {
      // Made on the first report and stored, so later heartbeats carry the same id.
      nodeId = newNodeId();
      store_.setString(kNodeIdKey, nodeId);
    }
    Json body{{"node_id", nodeId},
              {"name", store_.getString(kNameKey).value_or("")},
              {"region", "手机节点"},
              {"version", "app-0.5"},
              {"verified_day", result.verifiedDay},
              {"chain_hash", result.chainHash},
              {"ok", result.ok},
              {"message", heartbeatMessage(result.problems)}};
    co_await api_.nodeHeartbeat(std::move(body));
  } catch (const std::exception& e) {
    // A failure ends here, so an unreachable server does not spoil the finished cycle.
    g_debug("witness heartbeat failed: %s", e.what());
  }
}
