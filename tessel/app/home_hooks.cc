#include "app/home_hooks.h"

#include "app/destinations.h"

namespace home_hooks {

HomeHooks installed() {
  HomeHooks h;
  // The areas' installs fill their home entries; their destinations live in the AppContext.
  destinations::installed(h);
  return h;
}

HomeHooks& table() {
  static HomeHooks t = installed();
  return t;
}

}  // namespace home_hooks
