// What the shop screens ask of the rest of the app, as functions the app's wiring can
// replace: signing in before an action that needs a session (the app's SMS sign-in).
#pragma once

#include <functional>

#include "runtime/task.h"

class ApiClient;
namespace Gtk {
class Widget;
}

namespace shop_hooks {

// Answers whether the user is signed in afterwards; may open the sign-in page over
// `context`. Tests may set their own; by default it is session::ensureLoggedIn.
using SignIn = std::function<Task<bool>(Gtk::Widget& context, ApiClient& api)>;
void setSignIn(SignIn fn);
Task<bool> ensureLoggedIn(Gtk::Widget& context, ApiClient& api);

}  // namespace shop_hooks
