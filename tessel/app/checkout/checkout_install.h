// Puts the checkout area into the home: the address book in picking mode.
#pragma once

struct HomeHooks;

namespace checkout_install {
void install(HomeHooks& hooks);
}  // namespace checkout_install
