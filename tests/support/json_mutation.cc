/*
 * Damages copies of a good JSON fixture at random and feeds them to a parser, counting what it
 * accepts and what it refuses with FormatError. Nine runs in ten change nodes of the tree, the
 * tenth changes the dumped text. One generator with a fixed seed drives every choice, so a failing
 * input comes back on the next run.
 */
#include "support/json_mutation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shared/models/format_error.h"

namespace json_mutation {
namespace {

void collect(Json& j, std::vector<Json*>& out) {
  out.push_back(&j);
  if (j.is_structured())
    for (auto& child : j) collect(child, out);
}

Json scalar(std::mt19937& rng) {
  static const std::vector<Json> pool{nullptr, true, false, 0, -1, 7, 1.5, -0.0, 12.0, 1e308, -1e308,
                                      Json(INT64_MAX), Json(INT64_MIN), Json(UINT64_MAX), "", "12", " 0x1f ",
                                      "0.05", "2025-03-07T09:05:00", "2025-03-07T09:05:00Z", "\xff\xfe\xc0", "中文",
                                      Json::array(), Json::object()};
  return pool[rng() % pool.size()];
}

Json deep(int levels) {
  Json j = 1;
  for (int i = 0; i < levels; ++i) j = Json::array({std::move(j)});
  return j;
}

// The pointers from collect hold only until the tree changes, so each change gathers them afresh.
// Removal from a scalar or an empty container does nothing.
void mutateOnce(Json& root, std::mt19937& rng) {
  std::vector<Json*> nodes;
  collect(root, nodes);
  Json& n = *nodes[rng() % nodes.size()];
  switch (rng() % 6) {
    case 0:
    case 1: n = scalar(rng); break;
    case 2:
      if (n.is_object() && !n.empty()) {
        n.erase(std::next(n.begin(), rng() % n.size()).key());
      } else if (n.is_array() && !n.empty()) {
        n.erase(rng() % n.size());
      }
      break;
    // Gives 64 to 255 nested arrays around a 1.
    case 3: n = deep(64 + rng() % 192); break;
    case 4: n = Json::array({n}); break;
    case 5:
      if (n.is_object()) n[std::string("k") + std::to_string(rng() % 5)] = scalar(rng);
      else n = Json{{"v", n}};
      break;
  }
}

}  // namespace

void mutate(Json& root, std::mt19937& rng) {
  for (unsigned k = 0, n = 1 + rng() % 3; k < n; ++k) mutateOnce(root, rng);
}

std::optional<Json> mutateText(const Json& j, std::mt19937& rng) {
  std::string text = j.dump();
  if (text.empty()) return std::nullopt;
  const size_t at = rng() % text.size();
  if (rng() % 2) text[at] = static_cast<char>(rng() % 256);
  else text.resize(at);
  // With exceptions off, a failed parse comes back as a discarded value.
  Json out = Json::parse(text, nullptr, false);
  if (out.is_discarded()) return std::nullopt;
  return out;
}

Outcome run(const Json& fixture, const std::function<void(const Json&)>& parse, int runs) {
  std::mt19937 rng(20250307);
  Outcome out;
  for (int i = 0; i < runs; ++i) {
    Json m = fixture;
    if (i % 10 == 9) {
      auto text = mutateText(m, rng);
      // Skipped runs count in neither total, so parsed plus refused may be below runs.
      if (!text) continue;
      m = std::move(*text);
    } else {
      mutate(m, rng);
    }
    try {
      parse(m);
      ++out.parsed;
    } catch (const FormatError&) {
      ++out.refused;
    } catch (const std::exception& e) {
      // The replace handler keeps dump from throwing on the invalid UTF-8 that scalar can plant.
      ADD_FAILURE() << "unexpected " << e.what() << " on " << m.dump(-1, ' ', false, Json::error_handler_t::replace);
      return out;
    }
  }
  return out;
}

}  // namespace json_mutation
