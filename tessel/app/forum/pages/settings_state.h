// How the forum's own settings, the published ranking formula and the mute words are
// read and limited. GTK-free.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/forum/models.h"

namespace forum {

// `personalize` is on unless the reply says exactly false (missing, null or anything else
// is on); a reply that is not an object counts as an empty one.
bool fPersonalizeOf(const Json& settings);

// The formula as text (a missing one empty, a non-text one in its JSON form) and the
// parameters in the reply's order (none unless "params" is an object).
struct FFormula {
  std::string formula;
  std::vector<std::pair<std::string, std::string>> params;
  static FFormula of(const Json& reply);
};

namespace mute_words {
inline constexpr size_t kMax = 100;
inline constexpr int kMaxLength = 30;
// The explanation above the list, with the number in use.
std::string explanation(size_t used);
// Another word may be added: not while a change runs, not at kMax loaded words.
bool canAdd(size_t loaded, bool busy);
// The prompt's refusal of what was typed ("写点什么" for blanks), or none.
std::optional<std::string> refusal(const std::string& typed);
}  // namespace mute_words

}  // namespace forum
