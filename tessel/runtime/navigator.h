// The page stack inside the window: push and pop with typed results, replace,
// pop-until, named routes, guarded close and a fade through the page colour. A page
// pushed while a sheet or dialog is open shows above it (see PageLift).
#pragma once

#include <gtkmm.h>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/easing.h"
#include "runtime/page_lift.h"
#include "runtime/result_slot.h"
#include "runtime/task.h"
#include "runtime/tween.h"
#include "runtime/weak_guard.h"

namespace navigator {

using Ms = tween::Ms;

// Page changes fade through the page colour in this time unless a route says otherwise.
inline constexpr Ms kDefaultTransition{220};

// Sets up gtkmm's wrappers once (the host program starts GTK from C). Returns a type
// name, so a widget can call it before its base classes are built.
const char* gtkmmReady(const char* typeName);

// Opacities of the two pages at transition progress t (0..1) of a fade-through:
// `leaving` is the page on its way out (covered on push, removed on pop), `entering`
// the page on its way in. Both are 0 at 35 % of a push.
struct FadePair {
  double leaving;
  double entering;
};
FadePair fadeThrough(double t, bool popping);

struct RouteOptions {
  std::string name;  // "" for an anonymous route
  // Fade time of this route (push and pop); the default page fade when unset.
  std::optional<Ms> transition;
  // A full-screen route (a call page, a photo viewer); the caller sets its own fade time.
  bool fullscreenDialog = false;
  // False: the routes below stay drawn under this one (a viewer on a see-through barrier);
  // only this page fades, the one below stays as it is.
  bool opaque = true;
  // With `opaque` false: the page slides down from one height above its place instead of
  // fading, on `in` over `transition` and back up on `out` over `outTime`. A curve may
  // overshoot (the page passes its place and comes back).
  struct Slide {
    Cubic in, out;
    Ms outTime;
  };
  std::optional<Slide> slide;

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
  // Without a result handle the task completes when the route goes; with one it gives
  // the value the page closed the handle with, or nullopt when it went another way.
  Task<void> push(Gtk::Widget* page, RouteOptions options = {}) {
    return open(ResultSlot::bare(), page, std::move(options), Replace::none, {});
  }
  template <class T>
  Task<std::optional<T>> push(Gtk::Widget* page, Returns<T> result, RouteOptions options = {}) {
    return open(result.attach(), page, std::move(options), Replace::none, {});
  }
  // Replaces the top route; the replaced route ends with what its handle's setResult() gave.
  Task<void> pushReplacement(Gtk::Widget* page, RouteOptions options = {}) {
    return open(ResultSlot::bare(), page, std::move(options), Replace::top, {});
  }
  template <class T>
  Task<std::optional<T>> pushReplacement(Gtk::Widget* page, Returns<T> result, RouteOptions options = {}) {
    return open(result.attach(), page, std::move(options), Replace::top, {});
  }
  // Pushes, then removes every route above the nearest one (from the top) that
  // `keep` accepts; all of them when none does.
  Task<void> pushAndRemoveUntil(Gtk::Widget* page, RoutePredicate keep, RouteOptions options = {}) {
    return open(ResultSlot::bare(), page, std::move(options), Replace::until, std::move(keep));
  }
  template <class T>
  Task<std::optional<T>> pushAndRemoveUntil(Gtk::Widget* page, Returns<T> result, RoutePredicate keep,
                                            RouteOptions options = {}) {
    return open(result.attach(), page, std::move(options), Replace::until, std::move(keep));
  }
  // A page from the route generator; the route carries the name. Fails with
  // UnknownRoute (and changes nothing) when the generator builds nothing.
  Task<void> pushNamed(const std::string& name, std::any args = {}, RouteOptions options = {});

  // Pops the top route. False (and nothing happens) on the first route.
  bool pop();
  // Asks the top page (RouteAware::mayPop) first; true when it was popped.
  Task<bool> maybePop();
  bool canPop() const { return stack_.size() > 1; }
  // Pops until `stop` accepts the top route (never past the first route).
  void popUntil(const RoutePredicate& stop);
  void popUntilFirst();
  void popUntilNamed(const std::string& name);
  // Takes any route off the stack (with a fade when it is the top one).
  bool removeRoute(Gtk::Widget& page);

  void setRouteGenerator(RouteGenerator gen) { generator_ = std::move(gen); }

  size_t depth() const { return stack_.size(); }
  Gtk::Widget* currentPage() const;
  std::string currentRouteName() const;
  bool hasRoute(const std::string& name) const;
  std::vector<std::string> routeNames() const;
  bool contains(const Gtk::Widget& page) const;
  // True when the page shows in a layer above a sheet or dialog rather than in this widget.
  bool lifted(const Gtk::Widget& page) const;

  // The colour the fade goes through (the palette's page colour). Unset: the CSS background.
  void setPageColor(const Gdk::RGBA& c);

  // Set by the overlay host that holds this navigator; null when none does.
  void setLift(PageLift* lift);

  // Transition state (tests and the overlay).
  bool transitioning() const { return tween_.running(); }
  double transitionProgress() const { return tween_.progress(); }
  // The sliding page's offset in its own heights (-1 = one height above its place); 0
  // when no page slides.
  double slideOffset() const { return slideOffset_; }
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
  friend class PageLayer;
  struct Route {
    Gtk::Widget* page;
    Gtk::Widget* holder;  // the page, or the layer a lifted page shows in
    RouteOptions options;
    ResultSlot result;
  };
  enum class Replace { none, top, until };

  template <class Done>
  Done open(std::pair<ResultSlot, Done> slot, Gtk::Widget* page, RouteOptions options, Replace mode,
            RoutePredicate keep) {
    pushRoute(page, std::move(options), std::move(slot.first), mode, std::move(keep));
    return std::move(slot.second);
  }
  void pushRoute(Gtk::Widget* page, RouteOptions options, ResultSlot slot, Replace mode, RoutePredicate keep);
  Gtk::Widget* generate(const std::string& name, const std::any& args);
  // Pops down to `keepCount` routes (at least one).
  void popTo(size_t keepCount);
  // Removes routes [from, end) from the stack; returns them top first.
  std::vector<std::unique_ptr<Route>> takeFrom(size_t from);
  void notifyRemoved(const std::vector<std::unique_ptr<Route>>& routes);
  // Completes and releases removed routes; `leaving` stays until its fade ends.
  void retire(std::vector<std::unique_ptr<Route>> routes, Gtk::Widget* leaving);
  // `seeThrough`: the moving page is a non-opaque route's, so the other one stays as it is.
  void startFade(Gtk::Widget* leaving, Gtk::Widget* entering, bool popping, Ms duration, bool dropLeaving,
                 bool seeThrough = false, std::optional<RouteOptions::Slide> slide = std::nullopt);
  // The holders that stay drawn under the non-opaque routes at the top.
  std::vector<Gtk::Widget*> seenThrough() const;
  // Destroys a page or a lifted page's layer.
  void dropChild(Gtk::Widget* w);
  void release(Gtk::Widget* holder);
  // A page destroyed by someone else leaves the stack without a result.
  void pageGone(Gtk::Widget* w);
  void dropEmptyLayers();
  // Takes the lifted routes off the stack (the host is going or changing).
  void unliftAll();
  void showOnly(Gtk::Widget* a, Gtk::Widget* b);
  // Paints the page colour under this widget or a lifted page's layer.
  void paintPage(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& on);
  bool own(const Gtk::Widget* w) const { return w->get_parent() == this; }
  // The topmost page that is a child of this widget (it decides the size).
  Gtk::Widget* topOwnPage() const;
  std::vector<Gtk::Widget*> ownChildren() const;
  Ms durationOf(const RouteOptions& o) const;
  bool onKey(GdkEventKey* e);
  static RouteAware* aware(Gtk::Widget* w);

  std::vector<std::unique_ptr<Route>> stack_;
  std::vector<Gtk::Widget*> leaving_;  // holders of popped pages still fading out
  std::vector<Gtk::Widget*> emptyLayers_;  // their page was destroyed; dropped from an idle
  RouteGenerator generator_;
  Tween tween_;
  std::optional<Gdk::RGBA> pageColor_;
  Gtk::Widget* sliding_ = nullptr;  // the holder a slide moves
  double slideOffset_ = 0;
  PageLift* lift_ = nullptr;
  bool guardRunning_ = false;
  sigc::connection keyConn_;
  LifeToken life_;
};

// The app-wide root navigator (null until the app sets one).
Navigator* root();
void setRoot(Navigator* nav);
// The nearest navigator around a widget, or null.
Navigator* of(Gtk::Widget& w);

}  // namespace navigator
