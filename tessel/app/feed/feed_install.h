// Puts the merchant feed into the home: the 首页 tab's body.
#pragma once

struct HomeHooks;

namespace feed {
void install(HomeHooks& hooks);
}  // namespace feed
