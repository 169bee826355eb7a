// The chat benchmarks' page context: the default destinations over the bench window's
// navigator and overlay, on the run's preference store.
#pragma once

#include "app/destinations.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/prefs.h"
#include "shared/kit/page_context.h"

namespace chat_bench {

struct Pages {
  Pages(ApiClient& api, navigator::Navigator& nav, overlay::Host& host)
      : ctx(api, prefs::instance(), dest, {&nav, &host}, {&nav, &host}) {}
  Destinations dest = destinations::defaults();
  PageContext ctx;
};

}  // namespace chat_bench
