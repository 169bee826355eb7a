// The page stack inside the window: push and pop with typed results, replace,
// pop-until, named routes, guarded close and a fade through the page colour.
// Also home to the two small pieces the overlay layer shares with it: the typed
// result slot and the frame-clock tween.
#pragma once

#include <gtkmm.h>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "runtime/easing.h"
#include "runtime/task.h"

namespace navigator {

using Ms = std::chrono::milliseconds;

// Page changes fade through the page colour in this time unless a route says otherwise.
inline constexpr Ms kDefaultTransition{220};

// Completes a typed Task<std::optional<T>> from an untyped value: an empty value or one
// of another type gives nullopt. complete() may be called once; later calls do nothing.
class ResultSlot {
 public:
  template <class T>
  static Task<std::optional<T>> make(ResultSlot& slot) {
    Completer<std::optional<T>> c;
    slot.fn_ = [c](std::any v) mutable {
      if (T* p = std::any_cast<T>(&v)) {
        c.complete(std::optional<T>(std::move(*p)));
        return;
      }
      if (v.has_value()) g_warning("a route was closed with a result of another type; giving none");
      c.complete(std::optional<T>());
    };
    return c.task();
  }
  // Runs `open` with a fresh slot and returns the task that slot completes.
  template <class T, class Open>
  static Task<std::optional<T>> open(Open&& openFn) {
    ResultSlot slot;
    auto t = make<T>(slot);
    openFn(std::move(slot));
    return t;
  }
  void complete(std::any v = {}) {
    if (auto fn = std::exchange(fn_, nullptr)) fn(std::move(v));
  }
  bool pending() const { return bool(fn_); }

 private:
  std::function<void(std::any)> fn_;
};

// Sets up gtkmm's wrappers once (the host program starts GTK from C). Returns a type
// name, so a widget can call it before its base classes are built.
const char* gtkmmReady(const char* typeName);

// True when the widget's settings allow animations (gtk-enable-animations).
bool animationsEnabled(const Gtk::Widget& w);

// Opacities of the two pages at transition progress t (0..1) of a fade-through:
// `leaving` is the page on its way out (covered on push, removed on pop), `entering`
// the page on its way in. Both are 0 at 35 % of a push.
struct FadePair {
  double leaving;
  double entering;
};
FadePair fadeThrough(double t, bool popping);

// Drives a 0..1 progress from a widget's frame clock, read through kv_clock so tests
// step it with the virtual clock. Runs to the end at once when the duration is zero,
// animations are off or the widget is not mapped (an unmapped widget gets no ticks).
class Tween {
 public:
  Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;
  ~Tween() { stop(); }

  // onValue gets every progress value, the last one 1.0; onDone runs once after it.
  void start(Gtk::Widget& w, Ms duration, std::function<void(double)> onValue, std::function<void()> onDone);
  // Jumps to the end (onValue(1), onDone()). Does nothing when idle.
  void finish();
  // Stops without calling anything.
  void stop();
  bool running() const { return running_; }
  double progress() const { return progress_; }

 private:
  bool tick();
  Gtk::Widget* widget_ = nullptr;
  guint tickId_ = 0;
  int64_t startUs_ = 0;
  int64_t durationUs_ = 0;
  double progress_ = 0;
  bool running_ = false;
  std::function<void(double)> onValue_;
  std::function<void()> onDone_;
  sigc::connection unmapConn_;
};

struct RouteOptions {
  std::string name;  // "" for an anonymous route
  // Fade time of this route (push and pop); the default page fade when unset.
  std::optional<Ms> transition;
  // A full-screen route (a call page, a photo viewer); the caller sets its own fade time.
  bool fullscreenDialog = false;

  static RouteOptions named(std::string n) {
    RouteOptions o;
    o.name = std::move(n);
    return o;
  }
};

// What a pop-until predicate sees of a route.
struct RouteInfo {
  const std::string& name;
  Gtk::Widget* page;
  size_t depth;  // 0 = the first route
  bool isFirst() const { return depth == 0; }
};
using RoutePredicate = std::function<bool(const RouteInfo&)>;

// A page widget may also derive from this to learn where it stands on the stack.
class RouteAware {
 public:
  virtual ~RouteAware() = default;
  virtual void routePushed() {}     // became the top route by a push or replace
  virtual void routeCovered() {}    // another route was pushed above it
  virtual void routeUncovered() {}  // the route above it went away; it is the top again
  virtual void routeRemoved() {}    // it left the stack; the widget goes once its fade ends
  // Guarded close: maybePop() and the back key ask this first; false keeps the page.
  virtual Task<bool> mayPop() { co_return true; }
};

// Named routes: builds the page for a name and its arguments, or returns null.
using RouteGenerator = std::function<Gtk::Widget*(const std::string& name, const std::any& args)>;

// Thrown (through the push task) when no page serves a route name.
class UnknownRoute : public std::runtime_error {
 public:
  explicit UnknownRoute(const std::string& name) : std::runtime_error("no route is named \"" + name + "\"") {}
};

class Navigator : public Gtk::Container {
 public:
  Navigator();
  ~Navigator() override;

  // Pages are taken over (managed): they are destroyed when they leave the stack.
  // The result comes from pop(result); a page closed another way gives nullopt.
  template <class T = std::monostate>
  Task<std::optional<T>> push(Gtk::Widget* page, RouteOptions options = {}) {
    return ResultSlot::open<T>([&](ResultSlot slot) {
      pushRoute(page, std::move(options), std::move(slot), Replace::none, {}, nullptr);
    });
  }
  // Replaces the top route; the replaced route's task completes with `oldResult`.
  template <class T = std::monostate>
  Task<std::optional<T>> pushReplacement(Gtk::Widget* page, RouteOptions options = {}, std::any oldResult = {}) {
    return ResultSlot::open<T>([&](ResultSlot slot) {
      pushRoute(page, std::move(options), std::move(slot), Replace::top, std::move(oldResult), nullptr);
    });
  }
  // Pushes, then removes every route above the nearest one (from the top) that
  // `keep` accepts; all of them when none does.
  template <class T = std::monostate>
  Task<std::optional<T>> pushAndRemoveUntil(Gtk::Widget* page, RoutePredicate keep, RouteOptions options = {}) {
    return ResultSlot::open<T>([&](ResultSlot slot) {
      pushRoute(page, std::move(options), std::move(slot), Replace::until, {}, std::move(keep));
    });
  }
  // A page from the route generator; the route carries the name. Fails with
  // UnknownRoute (and changes nothing) when the generator builds nothing.
  template <class T = std::monostate>
  Task<std::optional<T>> pushNamed(const std::string& name, std::any args = {}, RouteOptions options = {}) {
    Gtk::Widget* page = generate(name, args);
    if (!page) return failUnknown<T>(name);
    options.name = name;
    return push<T>(page, std::move(options));
  }

  // Pops the top route with a result. False (and nothing happens) on the first route.
  bool pop(std::any result = {});
  // Asks the top page (RouteAware::mayPop) first; true when it was popped.
  Task<bool> maybePop();
  bool canPop() const { return stack_.size() > 1; }
  // Pops until `stop` accepts the top route (never past the first route).
  void popUntil(const RoutePredicate& stop);
  void popUntilFirst();
  void popUntilNamed(const std::string& name);
  // Takes any route off the stack (with a fade when it is the top one).
  bool removeRoute(Gtk::Widget& page, std::any result = {});

  void setRouteGenerator(RouteGenerator gen) { generator_ = std::move(gen); }

  size_t depth() const { return stack_.size(); }
  Gtk::Widget* currentPage() const;
  std::string currentRouteName() const;
  bool hasRoute(const std::string& name) const;
  std::vector<std::string> routeNames() const;
  bool contains(const Gtk::Widget& page) const;

  // The colour the fade goes through (the palette's page colour). Unset: the CSS background.
  void setPageColor(const Gdk::RGBA& c);

  // Transition state (tests and the overlay).
  bool transitioning() const { return tween_.running(); }
  double transitionProgress() const { return tween_.progress(); }
  void finishTransition() { tween_.finish(); }

  // Emitted after every change of the stack.
  sigc::signal<void()> changed;

 protected:
  GType child_type_vfunc() const override;
  void forall_vfunc(gboolean include_internals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* w) override;
  void on_remove(Gtk::Widget* w) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& a) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_hierarchy_changed(Gtk::Widget* previous) override;

 private:
  struct Route {
    Gtk::Widget* page;
    RouteOptions options;
    ResultSlot result;
  };
  enum class Replace { none, top, until };

  void pushRoute(Gtk::Widget* page, RouteOptions options, ResultSlot slot, Replace mode, std::any oldResult,
                 RoutePredicate keep);
  Gtk::Widget* generate(const std::string& name, const std::any& args);
  // Pops down to `keepCount` routes (at least one); the top one gets `result`.
  void popTo(size_t keepCount, std::any result);
  template <class T>
  static Task<std::optional<T>> failUnknown(std::string name) {
    throw UnknownRoute(name);
    co_return std::nullopt;
  }
  // Removes routes [from, end) from the stack; returns them top first.
  std::vector<std::unique_ptr<Route>> takeFrom(size_t from);
  void notifyRemoved(const std::vector<std::unique_ptr<Route>>& routes);
  // Completes and releases removed routes; `leaving` stays a child until its fade ends.
  void retire(std::vector<std::unique_ptr<Route>> routes, Gtk::Widget* leaving, std::any topResult);
  void startFade(Gtk::Widget* leaving, Gtk::Widget* entering, bool popping, Ms duration, bool dropLeaving);
  void dropChild(Gtk::Widget* w);
  void showOnly(Gtk::Widget* a, Gtk::Widget* b);
  Ms durationOf(const RouteOptions& o) const;
  bool onKey(GdkEventKey* e);
  static RouteAware* aware(Gtk::Widget* w);

  std::vector<std::unique_ptr<Route>> stack_;
  std::vector<Gtk::Widget*> leaving_;  // popped pages still fading out
  RouteGenerator generator_;
  Tween tween_;
  std::optional<Gdk::RGBA> pageColor_;
  bool guardRunning_ = false;
  sigc::connection keyConn_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The app-wide root navigator (null until the app sets one).
Navigator* root();
void setRoot(Navigator* nav);
// The nearest navigator around a widget, or null.
Navigator* of(Gtk::Widget& w);

}  // namespace navigator
