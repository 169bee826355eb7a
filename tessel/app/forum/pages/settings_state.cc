/*
 * Reads the server's JSON into a switch value and formula texts, tolerating missing or oddly typed
 * fields, and words and limits the mute words.
 */
#include "app/forum/pages/settings_state.h"

#include "runtime/text.h"

namespace forum {

bool fPersonalizeOf(const Json& settings) {
  if (!settings.is_object()) return true;
  const auto v = settings.find("personalize");
  return !(v != settings.end() && v->is_boolean() && !v->get<bool>());
}

FFormula FFormula::of(const Json& reply) {
  FFormula f;
  if (!reply.is_object()) return f;
  if (const auto v = reply.find("formula"); v != reply.end() && !v->is_null())
    f.formula = v->is_string() ? v->get<std::string>() : v->dump();
  // Strings are taken without their quotes and other values in JSON form: a value of 1.5 becomes
  // "1.5", true becomes "true".
  if (const auto p = reply.find("params"); p != reply.end() && p->is_object())
    for (const auto& [name, value] : p->items()) f.params.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
  return f;
}

namespace mute_words {

std::string explanation(size_t used) {
  return "带这些词的帖子不会出现在你的推荐里。最多 " + std::to_string(kMax) + " 个,已经用了 " + std::to_string(used) +
         " 个。屏蔽词只影响你自己看到什么,不影响别人。";
}

// With kMax at 100, 99 loaded words allow one more and 100 do not.
bool canAdd(size_t loaded, bool busy) { return !busy && loaded < kMax; }

std::optional<std::string> refusal(const std::string& typed) {
  if (text::trim(typed).empty()) return std::string("写点什么");
  return std::nullopt;
}

}  // namespace mute_words

}  // namespace forum
