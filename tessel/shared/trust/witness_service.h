// The phone witness: re-verifies the public ledger's hash chain and the accounting
// identities of each day on this device, remembers what it verified so that a rewrite
// of history shows, and, once the user opted in, reports as an anonymous witness node.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/task.h"

class ApiClient;
namespace prefs {
class Store;
}

namespace witness_service {

using Json = nlohmann::ordered_json;

// A ledger record or payload that cannot be checked (a missing amount, a wrong type).
class LedgerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Preference keys.
inline constexpr const char* kSeenKey = "witness_seen";
// Ours: per remembered day, the chain value it was verified after, so a remembered day
// is skipped only where it still follows the same predecessor.
inline constexpr const char* kSeenAfterKey = "witness_seen_after_v1";
inline constexpr const char* kOnKey = "witness_on";
inline constexpr const char* kNameKey = "witness_name";
inline constexpr const char* kNodeIdKey = "witness_node_id";

inline constexpr size_t kAnchorPage = 400;
inline constexpr size_t kMaxProblems = 20;
inline constexpr size_t kMessageUnits = 200;

// The canonical text whose SHA-256 is a day's "payload_hash": keys sorted by UTF-16
// code units, no whitespace, numbers of the kind they were parsed as.
std::string canonicalJson(const Json& value);
// SHA-256 of the UTF-8 bytes, 64 lowercase hexadecimal characters.
std::string sha256Hex(const std::string& text);
// The day's broken rules, as texts; empty when the day is consistent. Throws
// LedgerError for a payload that cannot be checked.
std::vector<std::string> verifyRows(const Json& payload);
// What the platform paid back after appeals, summed from the rows.
double platformCorrection(const Json& payload);
// The heartbeat's message: the problems joined with "; ", cut to 200 UTF-16 units.
std::string heartbeatMessage(const std::vector<std::string>& problems);
// A fresh node id: 32 lowercase hexadecimal characters from the system's random source.
std::string newNodeId();

}  // namespace witness_service

struct WitnessResult {
  bool ok = true;
  int64_t days = 0;
  std::string verifiedDay;
  std::string chainHash;
  std::vector<std::string> problems;
};

class PhoneWitness {
 public:
  static bool enabled(prefs::Store& store);
  static bool enabled();
  // Opts in; there is no way back from the app.
  static void setEnabled(prefs::Store& store, const std::string& name);
  static void setEnabled(const std::string& name);

  explicit PhoneWitness(ApiClient& api);
  PhoneWitness(ApiClient& api, prefs::Store& store);

  // One full cycle; with `report` it ends with a heartbeat (whose failures are silent).
  // Other failures throw, and then nothing of the cycle is remembered.
  Task<WitnessResult> runCycle(bool report);

 private:
  Task<void> _heartbeat(WitnessResult result);
  ApiClient& api_;
  prefs::Store& store_;
};
