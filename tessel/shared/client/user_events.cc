/*
 * Creates one event broadcast on first call and returns it thereafter.
 */
#include "shared/client/user_events.h"

namespace user_events {

Broadcast<UserEvent>& stream() {
  static Broadcast<UserEvent> events;
  return events;
}

}  // namespace user_events
