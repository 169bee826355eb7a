/*
 * Rewrites a 200 reply of the fake by walking its JSON recursively; replies that don't parse pass
 * unchanged.
 */
#include "support/wrong_type.h"

namespace wrong_type {
namespace {

void number(nlohmann::json& j, const std::string& key) {
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (k == key) v = 5;
      else number(v, key);
    }
  } else if (j.is_array()) {
    for (nlohmann::json& e : j) number(e, key);
  }
}

}  // namespace

std::function<void(const fake::Request&, fake::Reply&)> numbering(std::shared_ptr<bool> on, std::string key) {
  return [on = std::move(on), key = std::move(key)](const fake::Request&, fake::Reply& reply) {
    // The flag is read on each reply, so a test can end the fault midway through its shared
    // pointer.
    if (!*on || reply.status != 200) return;
    nlohmann::json j = nlohmann::json::parse(reply.body, nullptr, false);
    if (j.is_discarded()) return;
    number(j, key);
    reply.body = j.dump();
  };
}

}  // namespace wrong_type
