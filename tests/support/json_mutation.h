// Random damage to a record's JSON, for the parser tests: every parser fed thousands of
// mutations of a good fixture must give a record or a FormatError, and nothing else.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>

namespace json_mutation {

using Json = nlohmann::ordered_json;

// One to three changes at random nodes: a scalar of an awkward kind, a key or element
// removed, a deep nest, a node wrapped in a list or an object, a stray key added.
void mutate(Json& root, std::mt19937& rng);
// Breaks the text instead: a flipped byte or a cut, kept only when it still parses.
std::optional<Json> mutateText(const Json& j, std::mt19937& rng);

// One wrong-typed field everywhere: every member named `key`, at any depth, becomes
// `value` (the fake-platform program's --set, so `username` is 5 in every reply). Returns
// how many members it changed. Header-only: the program links no test library.
inline int setEvery(Json& node, const std::string& key, const Json& value) {
  int changed = 0;
  if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      if (it.key() == key) {
        it.value() = value;
        ++changed;
      } else {
        changed += setEvery(it.value(), key, value);
      }
    }
  } else if (node.is_array()) {
    for (auto& e : node) changed += setEvery(e, key, value);
  }
  return changed;
}

struct Outcome {
  int parsed = 0;
  int refused = 0;  // FormatError
};
// Feeds `runs` mutations of `fixture` to `parse` (every tenth a text mutation). A throw
// other than FormatError fails the test with the input that caused it.
Outcome run(const Json& fixture, const std::function<void(const Json&)>& parse, int runs = 10000);

}  // namespace json_mutation
