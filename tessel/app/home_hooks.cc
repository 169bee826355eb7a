#include "app/home_hooks.h"

#include "app/destinations.h"

#include "app/checkout/checkout_install.h"
#include "app/feed/feed_install.h"
#include "app/orders/orders_install.h"

namespace home_hooks {

HomeHooks installed() {
  HomeHooks h;
  feed::install(h);
  orders::install(h);
  checkout_install::install(h);
  // The areas' installs fill their home entries; their destinations live in the AppContext.
  destinations::installed(h);
  return h;
}

HomeHooks& table() {
  static HomeHooks t = installed();
  return t;
}

}  // namespace home_hooks
