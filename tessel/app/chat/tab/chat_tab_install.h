// Puts the chat tab into the home: its body, and the chat extras following sign-in.
#pragma once

struct HomeHooks;

namespace chat_tab_install {
void install(HomeHooks& hooks);
}  // namespace chat_tab_install
