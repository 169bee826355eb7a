/*
 * Builds the table of entries by running the registered installs over the defaults.
 */
#include "app/destinations.h"

namespace destinations {

namespace {
std::vector<Install>& registered() {
  // Created at first use, so installers can register during static initialisation in whatever
  // order their files come.
  static std::vector<Install> installs;
  return installs;
}
}  // namespace

Installer::Installer(Install fn) { registered().push_back(fn); }

Destinations installed() {
  Destinations d = defaults();
  for (Install fn : registered()) fn(d);
  return d;
}

}  // namespace destinations
