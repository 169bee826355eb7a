// The transparency area's model: the ten public datasets, the statistics overview, the
// public ledger (one payload per day, chained by hashes from the shared genesis value)
// and the witness nodes' heartbeats, with hooks that tamper with the ledger the ways a
// dishonest publisher could.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_transparency {

using json = nlohmann::json;

struct LedgerDay {
  std::string day;
  json payload;  // integers and texts only, ASCII keys: its dump() is the canonical form
  std::string payloadHash, chainHash;
};

struct Heartbeat {
  fake::Headers headers;
  json body;
};

struct Model {
  std::map<std::string, json> datasets;  // "audit", "kitchen-cam", ...
  std::vector<LedgerDay> ledger;         // in anchor order
  size_t pageSize = 400;
  bool ignoreAfter = false;  // pages always start from the first anchor
  std::vector<Heartbeat> heartbeats;
  std::vector<std::string> seededNodes;  // node ids online before any heartbeat

  // A ledger of `days` generated days (every row family, totals that add up), chained.
  void generate(const std::vector<std::string>& days);
  // Recomputes every payload hash and the chain from the genesis value.
  void rechain();
  // Tampering: one day's payload changed behind its published hashes.
  void changeEntry(size_t i);
  // Two anchors swapped in the list (their hashes unchanged).
  void reorder(size_t i, size_t j);
  // A new day inserted after anchor i, chained to it; the later anchors left as they were.
  void insertAfter(size_t i, const std::string& day);
  // A merchant row of day i that breaks its identity, with the whole chain published anew.
  void breakIdentity(size_t i);
  // Online nodes: seeded ones and every node id that sent a heartbeat.
  size_t onlineNodes() const;
};

// One generated day's payload (deterministic in `n`).
json dayPayload(int n);
std::string sha256Hex(const std::string& text);
// "YYYY-MM-DD" of the local day `daysAgo` days before today.
std::string localDay(int daysAgo);

}  // namespace area_transparency
