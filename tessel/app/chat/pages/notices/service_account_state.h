// The platform notices' list, from the bottom of the screen upwards: the foot note, then
// per announcement (newest first) its bubble, the new-messages divider over the oldest
// one not seen at opening, and a day label over each day's first; at the top the loader
// of older ones until the end was reported.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/chat/models.h"

namespace service_account_page {

struct Item {
  enum Kind { foot, bubble, divider, day, loader } kind;
  size_t notice = 0;  // bubble, divider, day: the announcement's place, newest first
  bool operator==(const Item&) const = default;
};

std::vector<Item> layout(const std::vector<chat::ServiceNotice>& notices, int64_t seenAtOpen, bool end);

// The seen id at the first layout of a non-empty list, fixed from then on.
class SeenAtOpen {
 public:
  int64_t take(const std::vector<chat::ServiceNotice>& notices, int64_t seenNow) {
    if (!value_ && !notices.empty()) value_ = seenNow;
    return value_.value_or(seenNow);
  }
  std::optional<int64_t> value() const { return value_; }

 private:
  std::optional<int64_t> value_;
};

}  // namespace service_account_page
