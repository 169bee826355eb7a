// The root app: the gate chain (privacy → splash → auth → home) as the first route of the
// app's navigator, the steps run once consent is known, and the named routes (mini-app
// links). Text scaling follows elder mode through the text scale the kit listens to.
#pragma once

#include <gtkmm.h>

#include <functional>

class AppContext;
class PageContext;

namespace root_app {

// How refusing consent ends the application (closes the app's window); tests replace it.
std::function<void()>& quit();

// The chain as one widget; each gate builds the next only once its condition is met.
Gtk::Widget* gateChain(AppContext& app);
// Puts the chain on the app's navigator as its first route and serves named routes.
void start(AppContext& app);
// The page a named route shows: a mini-app link's page, else none.
Gtk::Widget* routePage(const PageContext& ctx, const std::string& name);

}  // namespace root_app
