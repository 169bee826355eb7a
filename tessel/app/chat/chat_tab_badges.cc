#include "app/chat/chat_tab_badges.h"

namespace chat_tab {

Notifier<int64_t>& chatUnreadBadge() {
  static Notifier<int64_t> badge(0);
  return badge;
}

Notifier<int64_t>& chatExtraBadge() {
  static Notifier<int64_t> badge(0);
  return badge;
}

}  // namespace chat_tab
