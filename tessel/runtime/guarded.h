// The edge between C callbacks and our code. GLib, GTK and libsoup call back through C
// frames, which an exception must never cross: it ends the process. Every callback body
// handed to them runs through one of these; what escapes goes to the task log (where
// `detach` logs) and the callback returns as if it had done nothing. This is survival,
// not handling: the fix for a throw belongs where it came from.
//
//   guarded::run("a socket's text", [&] { handlers.onText(text); });
//   g_signal_connect(view, "preedit-changed",
//                    G_CALLBACK(guarded::callback<[](GtkTextView*, gchar* s, gpointer self) { ... }>), this);
#pragma once

#include <exception>
#include <sigc++/connection.h>
#include <type_traits>
#include <utility>

#include "runtime/task.h"

namespace guarded {

// Runs `body`; a throw is logged with `where` ("an idle redraw") and goes no further.
template <class F>
void run(const char* where, F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
    task::logUnhandled(std::current_exception(), where);
  }
}

// The same for a body with an answer: `onThrow` when it throws.
template <class R, class F>
R run(const char* where, R onThrow, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    task::logUnhandled(std::current_exception(), where);
    return onThrow;
  }
}

namespace detail {
template <auto Fn, class Sig>
struct Trampoline;
template <auto Fn, class R, class... A>
struct Trampoline<Fn, R (*)(A...)> {
  static R call(A... args) noexcept {
    if constexpr (std::is_void_v<R>) {
      run("a signal handler", [&] { Fn(args...); });
    } else {
      return run("a signal handler", R{}, [&] { return Fn(args...); });
    }
  }
};
}  // namespace detail

// A C callback (for g_signal_connect and the like) that runs `Fn`, a lambda without
// captures or a plain function, and lets nothing escape. A throw answers R{}: FALSE for
// an event handler, so the event goes on to the next one.
template <auto Fn>
inline constexpr auto callback = &detail::Trampoline<Fn, decltype(+Fn)>::call;

// What gtkmm does with a throw out of a slot, a vfunc (a lazy list builds rows in
// size_allocate) or a Glib idle or timeout: logged as above, instead of g_error's abort.
// The app's main calls it once; disconnecting the answer removes it again (tests).
sigc::connection catchToolkitThrows();

}  // namespace guarded
