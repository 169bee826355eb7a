// The platform announcements, the chat tab's service row: it reloads the notices, then
// marks them seen, as it opens.
#pragma once

#include <functional>

#include "runtime/task.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class ServiceAccountPage : public KvPageScaffold {
 public:
  // The chat extras' notices.
  explicit ServiceAccountPage(const PageContext& ctx);
  // `refresh` runs first, then `markSeen`.
  ServiceAccountPage(const PageContext& ctx, std::function<Task<void>()> refresh, std::function<void()> markSeen);
};
