/*
 * Works in two passes: the first finds where the divider goes, the second emits the items from the
 * bottom of the screen upwards.
 */
#include "app/chat/pages/notices/service_account_state.h"

#include "app/chat/ui/format.h"

namespace service_account_page {

std::vector<Item> layout(const std::vector<chat::ServiceNotice>& notices, int64_t seenAtOpen, bool end) {
  std::vector<Item> items{{Item::foot}};
  std::optional<size_t> oldestUnseen;
  // Newest first, so the last match is the oldest: ids 9, 8, 7 with 7 seen give index 1.
  for (size_t i = 0; i < notices.size(); ++i)
    if (notices[i].id > seenAtOpen) oldestUnseen = i;
  for (size_t i = 0; i < notices.size(); ++i) {
    items.push_back({Item::bubble, i});
    if (oldestUnseen == i) items.push_back({Item::divider, i});
    const auto& t = notices[i].time;
    if (!t) continue;
    const bool last = i + 1 == notices.size();
    if (last || !notices[i + 1].time || !format::sameDay(*t, *notices[i + 1].time)) items.push_back({Item::day, i});
  }
  if (!end) items.push_back({Item::loader});
  return items;
}

}  // namespace service_account_page
