#include "app/destinations.h"

#include "app/home_hooks.h"

namespace destinations {

namespace {
std::vector<Install>& registered() {
  static std::vector<Install> installs;
  return installs;
}
}  // namespace

Installer::Installer(Install fn) { registered().push_back(fn); }

Destinations installed(HomeHooks& home) {
  Destinations d = defaults();
  for (Install fn : registered()) fn(d, home);
  return d;
}

}  // namespace destinations
