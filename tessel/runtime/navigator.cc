/*
 * Keeps a stack of page widgets and fades or slides between the old top and the new one. Pushes
 * run through pushRoute() and pops through popTo(): both end the running transition, change the
 * stack, tell the pages, start the new transition and complete results last. A route's holder is
 * the page itself, as a child of this widget, or a PageLayer in the overlay host when the page was
 * pushed above a modal; own() tells them apart. Holders on their way out wait in leaving_ until
 * the transition's end drops them.
 */
#include "runtime/navigator.h"

#include <algorithm>
#include <cmath>

#include "runtime/easing.h"

namespace navigator {

namespace {
Navigator* g_root = nullptr;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Progress within one part of the transition: interval(0.675, 0.35, 1) is 0.325 / 0.65 = 0.5, and
// anything before 0.35 gives 0.
double interval(double t, double begin, double end) { return clamp01((t - begin) / (end - begin)); }

// Sizes and places the window's widgets now instead of at the next frame.
void layOutNow(Gtk::Widget& w) {
  if (!w.get_realized()) return;
  if (auto* win = dynamic_cast<Gtk::Window*>(w.get_toplevel())) win->check_resize();
}

// The co_return makes this a coroutine, so the exception travels in the returned task instead of
// leaving pushNamed() directly. The name is taken by value because the coroutine needs its own
// copy.
Task<void> failUnknown(std::string name) {
  throw UnknownRoute(name);
  co_return;
}
}  // namespace

const char* gtkmmReady(const char* typeName) {
  Gtk::Main::init_gtkmm_internals();  // idempotent
  return typeName;
}

FadePair fadeThrough(double t, bool popping) {
  auto in = [](double v) { return Cubic{0.2, 0.8, 0.2, 1.0}.at(v); };
  auto out = [](double v) { return Cubic{0.4, 0.0, 1.0, 1.0}.at(v); };
  t = clamp01(t);
  if (!popping) return {1 - out(interval(t, 0, 0.35)), in(interval(t, 0.35, 1))};
  // A pop runs the same animation backwards, with the reverse curve on the way out.
  const double a = 1 - t;
  // At t = 0, a is 1: the leaving page is at 1 and the entering one at 0. Both reach 0 at t =
  // 0.65, the mirror of a push, and at t = 1 the lower page is fully back.
  return {out(interval(a, 0.35, 1)), 1 - out(interval(a, 0, 0.35))};
}

// ---- PageLayer ----

// Holds a page pushed while a sheet or dialog was open, in the overlay host above it.
// Paints the page colour, so the modal below does not show through the page.
class PageLayer : public Gtk::Bin {
 public:
  // The layer is a child of the overlay host and can outlive the navigator, so painting and
  // removal test navAlive_ before they use nav_.
  PageLayer(Navigator& nav, bool opaque)
      : Glib::ObjectBase(gtkmmReady("kv_page_layer")), nav_(nav), navAlive_(nav.life_.guard()), opaque_(opaque) {
    set_has_window(false);
    get_style_context()->add_class("kv-page-layer");
  }
  Navigator& navigator() const { return nav_; }

 protected:
  void on_size_allocate(Gtk::Allocation& a) override {
    set_allocation(a);
    if (auto* c = get_child(); c && c->get_visible()) {
      int mn, nat;
      c->get_preferred_width(mn, nat);  // GTK wants a measure before every allocation
      c->get_preferred_height_for_width(a.get_width(), mn, nat);
      c->size_allocate(a);
    }
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (navAlive_ && opaque_) nav_.paintPage(cr, *this);
    return Gtk::Bin::on_draw(cr);
  }
  void on_remove(Gtk::Widget* w) override {
    Gtk::Bin::on_remove(w);
    // When a popped route's layer is dropped, its page is in neither stack_ nor leaving_ (which
    // holds the layer), so this call changes nothing. It matters when the page is destroyed while
    // its route is still on the stack.
    if (navAlive_) nav_.pageGone(w);
  }

 private:
  Navigator& nav_;
  WeakGuard navAlive_;
  bool opaque_;
};

// ---- Navigator ----

Navigator::Navigator() : Glib::ObjectBase(gtkmmReady("kv_navigator")) {
  set_has_window(false);
  set_redraw_on_allocate(false);
  get_style_context()->add_class("kv-navigator");
}

Navigator::~Navigator() {
  life_.renew();  // the page layers' removals below must not call back in here
  tween_.stop();
  keyConn_.disconnect();
  if (g_root == this) g_root = nullptr;
  // gtkmm cannot reach our remove() once this destructor has run: let go of every page here.
  auto routes = std::move(stack_);
  // With the records in a local, a page that looks at the navigator from routeRemoved() finds an
  // empty stack.
  stack_.clear();
  for (auto* w : std::exchange(leaving_, {})) release(w);
  dropEmptyLayers();
  for (auto& r : routes) {
    if (auto* a = aware(r->page)) a->routeRemoved();
    release(r->holder);
  }
  // Comes after the releases, which need lift_ to drop lifted layers.
  if (auto* lift = std::exchange(lift_, nullptr)) lift->navigatorGone();
  for (auto& r : routes) r->result.complete();
}

RouteAware* Navigator::aware(Gtk::Widget* w) { return w ? dynamic_cast<RouteAware*>(w) : nullptr; }

Ms Navigator::durationOf(const RouteOptions& o) const { return o.transition.value_or(kDefaultTransition); }

Gtk::Widget* Navigator::currentPage() const { return stack_.empty() ? nullptr : stack_.back()->page; }

std::string Navigator::currentRouteName() const { return stack_.empty() ? std::string() : stack_.back()->options.name; }

bool Navigator::hasRoute(const std::string& name) const {
  return std::any_of(stack_.begin(), stack_.end(), [&](const auto& r) { return r->options.name == name; });
}

std::vector<std::string> Navigator::routeNames() const {
  std::vector<std::string> out;
  for (const auto& r : stack_) out.push_back(r->options.name);
  return out;
}

bool Navigator::contains(const Gtk::Widget& page) const {
  return std::any_of(stack_.begin(), stack_.end(), [&](const auto& r) { return r->page == &page; });
}

bool Navigator::lifted(const Gtk::Widget& page) const {
  return std::any_of(stack_.begin(), stack_.end(), [&](const auto& r) { return r->page == &page && !own(r->holder); });
}

void Navigator::setPageColor(const Gdk::RGBA& c) {
  pageColor_ = c;
  queue_draw();
}

void Navigator::paintPage(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& on) {
  const int w = on.get_allocated_width(), h = on.get_allocated_height();
  if (pageColor_) {
    Gdk::Cairo::set_source_rgba(cr, *pageColor_);
    cr->paint();
  } else if (&on == this) {
    get_style_context()->render_background(cr, 0, 0, w, h);
  } else if (Gtk::Widget* top = on.get_toplevel()) {
    // A layer has nothing of ours below it: it takes the window's background.
    top->get_style_context()->render_background(cr, 0, 0, w, h);
  }
}

Gtk::Widget* Navigator::generate(const std::string& name, const std::any& args) {
  if (!generator_) return nullptr;
  return generator_(name, args);
}

Task<void> Navigator::pushNamed(const std::string& name, std::any args, RouteOptions options) {
  Gtk::Widget* page = generate(name, args);
  if (!page) return failUnknown(name);
  // The looked-up name replaces one given in the options, so hasRoute() and popUntilNamed() find
  // the route under the name it was pushed with.
  options.name = name;
  return push(page, std::move(options));
}

void Navigator::pushRoute(Gtk::Widget* page, RouteOptions options, ResultSlot slot, Replace mode, RoutePredicate keep) {
  if (!page || page->get_parent()) {
    g_warning("navigator: a page must be a new widget without a parent");
    // The caller gets a task for this slot in any case; without this, awaiting it would never end.
    slot.complete();
    return;
  }
  // Ends the last transition now, so its leaving page is dropped and opacities are restored before
  // the holders below are read.
  tween_.finish();
  Gtk::manage(page);
  Gtk::Widget* prevTop = currentPage();
  Gtk::Widget* prevHolder = stack_.empty() ? nullptr : stack_.back()->holder;
  // Read here because the options are moved into the route further down.
  const Ms duration = durationOf(options);

  std::vector<std::unique_ptr<Route>> removed;
  if (mode == Replace::top && !stack_.empty()) {
    removed = takeFrom(stack_.size() - 1);
  } else if (mode == Replace::until) {
    size_t keepCount = 0;
    // Counts down from the top. With routes A, B, C and a `keep` that accepts B, keepCount becomes
    // 2 and only C goes. An empty `keep`, or one that accepts nothing, leaves 0, so all the old
    // routes go.
    for (size_t i = stack_.size(); i-- > 0;) {
      if (keep && keep(RouteInfo{stack_[i]->options.name, stack_[i]->page, i})) {
        keepCount = i + 1;
        break;
      }
    }
    removed = takeFrom(keepCount);
  }
  // takeFrom() returns the top first, so front() is the old top. When `keep` accepts the top
  // itself, nothing is removed and the old page is covered, not replaced.
  const bool prevLeaves = prevTop && !removed.empty() && removed.front()->page == prevTop;

  // Above an open sheet or dialog, or above a page that already shows above one.
  const bool lift = lift_ && (lift_->modalOpen() || (!stack_.empty() && !own(stack_.back()->holder)));
  Gtk::Widget* holder = page;
  if (lift) {
    auto* layer = Gtk::make_managed<PageLayer>(*this, options.opaque);
    layer->add(*page);
    holder = layer;
  } else {
    // Not add(): that ends in on_add(), which only warns.
    page->set_parent(*this);
  }
  page->show();
  const bool seeThrough = !options.opaque;
  stack_.push_back(std::make_unique<Route>(Route{page, holder, std::move(options), std::move(slot)}));
  // Ties the result to its own route rather than to the top one: removeRoute() finds the page at
  // whatever depth it has by then.
  stack_.back()->result.bindCloser([this, page] { return removeRoute(*page); });
  if (lift) lift_->raise(*holder);
  notifyRemoved(removed);
  // A slide needs the page below to stay in view, so a replacing route fades even if it has a
  // slide.
  const auto slide = seeThrough && !prevLeaves ? stack_.back()->options.slide : std::nullopt;
  startFade(prevHolder, holder, false, duration, prevLeaves, seeThrough && !prevLeaves, slide);

  if (prevTop && !prevLeaves)
    if (auto* a = aware(prevTop)) a->routeCovered();
  if (auto* a = aware(page)) a->routePushed();
  // The old top's holder is passed so that retire() leaves it alone: it is in the hands of the
  // fade now.
  retire(std::move(removed), prevLeaves ? prevHolder : nullptr);
}

std::vector<std::unique_ptr<Navigator::Route>> Navigator::takeFrom(size_t from) {
  std::vector<std::unique_ptr<Route>> out;
  // Only the records move. The widgets keep their parents, so own() still tells where each holder
  // must be released.
  while (stack_.size() > from) {
    out.push_back(std::move(stack_.back()));
    stack_.pop_back();
  }
  return out;
}

void Navigator::notifyRemoved(const std::vector<std::unique_ptr<Route>>& routes) {
  for (auto& r : routes)
    if (auto* a = aware(r->page)) a->routeRemoved();
}

void Navigator::retire(std::vector<std::unique_ptr<Route>> routes, Gtk::Widget* leaving) {
  // `leaving` belongs to the fade (which may already have dropped it).
  for (auto& r : routes)
    if (r->holder != leaving) dropChild(r->holder);
  changed.emit();
  // Results last: an awaiting page may push or pop again right away.
  for (auto& r : routes) r->result.complete();
}

void Navigator::startFade(Gtk::Widget* leaving, Gtk::Widget* entering, bool popping, Ms duration, bool dropLeaving,
                          bool seeThrough, std::optional<RouteOptions::Slide> slide) {
  // The route is already off the stack, so this list is what keeps the page among ownChildren(),
  // and thus allocated and drawn, during the fade.
  if (dropLeaving && leaving) leaving_.push_back(leaving);
  sliding_ = nullptr;
  slideOffset_ = 0;
  if (slide && leaving && entering) {
    // Only the see-through page moves; both stay fully drawn.
    showOnly(leaving, entering);
    leaving->set_opacity(1);
    entering->set_opacity(1);
    Gtk::Widget* moving = popping ? leaving : entering;
    auto apply = [this, moving, popping, slide](double t) {
      sliding_ = moving;
      // In page heights. A push starts at 0 - 1 = -1, one height above, and ends at 1 - 1 = 0; a
      // pop goes from 0 to -1.
      slideOffset_ = popping ? -slide->out.at(clamp01(t)) : slide->in.at(clamp01(t)) - 1;
      queue_allocate();
      queue_draw();
    };
    // Puts the page at its start position before a frame can show it in its final place.
    apply(0);
    // A page coming in is laid out before the clock starts: its frames then only move it.
    if (!popping) layOutNow(*this);
    tween_.start(*this, tween::animationsEnabled(*this) ? duration : Ms(0), apply, [this, leaving, entering, dropLeaving] {
      sliding_ = nullptr;
      slideOffset_ = 0;
      showOnly(entering, nullptr);
      if (dropLeaving) dropChild(leaving);
    });
    return;
  }
  showOnly(leaving, entering);
  // On the first push there is no page to fade from, so the new one shows in full at once.
  if (!leaving || !entering) {
    if (entering) entering->set_opacity(1);
    showOnly(entering, nullptr);
    if (dropLeaving && leaving) dropChild(leaving);
    return;
  }
  // A lifted page fades alone: the page below it stays as it is, under its modal.
  // So does a non-opaque page, over the whole time, the page below in full view.
  const bool upperOnly = seeThrough || !own(popping ? leaving : entering);
  auto apply = [this, leaving, entering, popping, upperOnly, seeThrough](double t) {
    const FadePair f = fadeThrough(t, popping);
    const double alone = Cubic{0.2, 0.8, 0.2, 1.0}.at(clamp01(popping ? 1 - t : t));
    // The lower page is `leaving` on a push and `entering` on a pop, and upperOnly holds it at 1.
    // The upper one follows `alone` when see-through. An opaque lifted page keeps its part of the
    // fade-through, so on a push it stays at 0 until t = 0.35.
    leaving->set_opacity(upperOnly && !popping ? 1 : seeThrough ? alone : f.leaving);
    entering->set_opacity(upperOnly && popping ? 1 : seeThrough ? alone : f.entering);
    queue_draw();
  };
  apply(0);
  tween_.start(*this, tween::animationsEnabled(*this) ? duration : Ms(0), apply, [this, leaving, entering, dropLeaving] {
    // A covered page ends its fade at 0 but stays on the stack. Back at 1, it is fully drawn when
    // it is next shown without a fade, as pageGone() does.
    leaving->set_opacity(1);
    entering->set_opacity(1);
    showOnly(entering, nullptr);
    if (dropLeaving) dropChild(leaving);
  });
}

std::vector<Gtk::Widget*> Navigator::seenThrough() const {
  std::vector<Gtk::Widget*> out;
  // Walks down while routes are non-opaque and takes the holder under each. With opaque A below
  // see-through B and C, the result is B, A; an opaque top gives an empty list. The first route's
  // own flag is not asked, since nothing lies below it.
  for (size_t i = stack_.size(); i-- > 1 && !stack_[i]->options.opaque;) out.push_back(stack_[i - 1]->holder);
  return out;
}

void Navigator::showOnly(Gtk::Widget* a, Gtk::Widget* b) {
  const auto below = seenThrough();
  auto apply = [&](Gtk::Widget* w) {
    const bool shown = w == a || w == b || std::find(below.begin(), below.end(), w) != below.end();
    // A layer is the host's child: hidden, it takes no input either.
    if (own(w)) {
      // Child visibility unmaps the page without changing the visible flag the page itself may
      // use.
      w->set_child_visible(shown);
    } else {
      w->set_visible(shown);
    }
  };
  for (auto& r : stack_) apply(r->holder);
  for (auto* w : leaving_) apply(w);
  queue_resize();
}

void Navigator::dropChild(Gtk::Widget* w) {
  // The pointers to the holder go before the widget does, so no later allocation or showOnly()
  // meets a destroyed one.
  if (w == sliding_) sliding_ = nullptr;
  auto it = std::find(leaving_.begin(), leaving_.end(), w);
  if (it != leaving_.end()) leaving_.erase(it);
  release(w);
  queue_resize();
}

void Navigator::release(Gtk::Widget* holder) {
  // Managed: unparenting destroys the page, dropping a layer destroys it and its page.
  if (own(holder)) {
    holder->unparent();
  } else if (lift_) {
    lift_->drop(*holder);
  }
}

bool Navigator::pop() {
  if (!canPop()) return false;
  popTo(stack_.size() - 1);
  return true;
}

void Navigator::popTo(size_t keepCount) {
  // The first route always stays: 0 is treated as 1.
  keepCount = std::max<size_t>(keepCount, 1);
  if (keepCount >= stack_.size()) return;
  tween_.finish();
  auto removed = takeFrom(keepCount);
  // Only the old top fades. Popping A, B, C, D down to A fades D out over A, while retire() drops
  // B and C at once.
  Gtk::Widget* leaving = removed.front()->holder;
  const Route& top = *stack_.back();
  notifyRemoved(removed);
  const RouteOptions& gone = removed.front()->options;
  // With several routes gone, the page coming back is not the one that was seen through the top,
  // so it takes the normal fade.
  const bool seeThrough = removed.size() == 1 && !gone.opaque;
  const auto slide = seeThrough ? gone.slide : std::nullopt;
  startFade(leaving, top.holder, true, slide ? slide->outTime : durationOf(gone), true, seeThrough, slide);
  if (auto* a = aware(top.page)) a->routeUncovered();
  retire(std::move(removed), leaving);
}

void Navigator::popUntil(const RoutePredicate& stop) {
  for (size_t i = stack_.size(); i-- > 0;) {
    // The first route ends the search without asking `stop`, so a name that is nowhere on the
    // stack pops down to it. If the top is accepted, popTo() has nothing to do.
    if (i == 0 || stop(RouteInfo{stack_[i]->options.name, stack_[i]->page, i})) {
      popTo(i + 1);
      return;
    }
  }
}

void Navigator::popUntilFirst() { popTo(1); }

void Navigator::popUntilNamed(const std::string& name) {
  popUntil([&](const RouteInfo& r) { return r.name == name; });
}

bool Navigator::removeRoute(Gtk::Widget& page) {
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto& r) { return r->page == &page; });
  if (it == stack_.end()) return false;
  // pop() refuses the last route, so removing the only page returns false and keeps it.
  if (it + 1 == stack_.end()) return pop();
  tween_.finish();
  std::vector<std::unique_ptr<Route>> removed;
  removed.push_back(std::move(*it));
  stack_.erase(it);
  notifyRemoved(removed);
  retire(std::move(removed), nullptr);
  return true;
}

Task<bool> Navigator::maybePop() {
  // guardRunning_ keeps a second back key from asking the page again while its first answer is
  // pending.
  if (!canPop() || guardRunning_) co_return false;
  Gtk::Widget* page = currentPage();
  if (auto* a = aware(page)) {
    const WeakGuard alive = life_.guard();
    guardRunning_ = true;
    bool ok = false;
    try {
      ok = co_await a->mayPop();
    } catch (const std::exception& e) {
      g_warning("navigator: a page's close guard failed: %s", e.what());
    }
    // The navigator may have been destroyed during the wait. No member may be touched before this
    // test, not even guardRunning_.
    if (!alive) co_return false;
    guardRunning_ = false;
    // The page may have gone another way while it was asking.
    if (!ok || currentPage() != page) co_return false;
  }
  co_return pop();
}

void Navigator::setLift(PageLift* lift) {
  if (lift_ == lift) return;
  // Must run while lift_ is still the old host, since that host holds the layers to drop.
  unliftAll();
  lift_ = lift;
}

void Navigator::unliftAll() {
  if (!lift_) return;
  tween_.finish();
  dropEmptyLayers();
  // Lifted routes sit together at the top, so the stack is cut at the lowest one. With none
  // lifted, find_if gives end() and nothing is taken.
  auto first = std::find_if(stack_.begin(), stack_.end(), [&](const auto& r) { return !own(r->holder); });
  auto removed = takeFrom(size_t(first - stack_.begin()));
  notifyRemoved(removed);
  for (auto& r : removed) release(r->holder);
  lift_ = nullptr;
  if (!stack_.empty()) {
    stack_.back()->holder->set_opacity(1);
    showOnly(stack_.back()->holder, nullptr);
  }
  if (removed.empty()) return;
  changed.emit();
  for (auto& r : removed) r->result.complete();
}

void Navigator::pageGone(Gtk::Widget* w) {
  auto find = [&] { return std::find_if(stack_.begin(), stack_.end(), [&](const auto& r) { return r->page == w; }); };
  if (find() != stack_.end()) {
    tween_.finish();
    // Searched again because finish() runs callbacks, and an iterator held across them could be
    // stale.
    auto it = find();
    auto route = std::move(*it);
    stack_.erase(it);
    if (own(w)) {
      // GTK leaves the unparenting to the container's own remove handler, which is where this call
      // comes from.
      w->unparent();
    } else {
      // Its layer cannot go from inside its own remove(): later, from an idle.
      route->holder->hide();
      emptyLayers_.push_back(route->holder);
      Glib::signal_idle().connect_once(sigc::mem_fun(*this, &Navigator::dropEmptyLayers));
    }
    showOnly(stack_.empty() ? nullptr : stack_.back()->holder, nullptr);
    changed.emit();
    route->result.complete();
    return;
  }
  auto isLeaving = [&] { return std::find(leaving_.begin(), leaving_.end(), w) != leaving_.end(); };
  if (!isLeaving()) return;
  tween_.finish();  // its end drops the page; the tween must not outlive it
  // Asked again because finish() may have dropped the page already, and a second drop would use a
  // destroyed widget.
  if (isLeaving()) dropChild(w);
}

void Navigator::dropEmptyLayers() {
  // The list is emptied first: if two layers each queued an idle, the first run drops both and the
  // second finds nothing.
  for (auto* layer : std::exchange(emptyLayers_, {}))
    if (lift_) lift_->drop(*layer);
}

bool Navigator::onKey(GdkEventKey* e) {
  const bool back = e->keyval == GDK_KEY_Escape || e->keyval == GDK_KEY_Back ||
                    ((e->state & GDK_MOD1_MASK) && e->keyval == GDK_KEY_Left);
  // An unmapped navigator or one showing its first page leaves the key to others.
  if (!back || !get_mapped() || !canPop()) return false;
  if (g_root && g_root != this) return false;  // the root navigator owns the back key
  // The page answers later, so the key counts as used even if the page then refuses to close.
  detach(maybePop());
  return true;
}

void Navigator::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::Container::on_hierarchy_changed(previous);
  // The widget may have moved to another window, and the old one must stop sending it keys.
  // Outside a window no handler is connected.
  keyConn_.disconnect();
  if (auto* win = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    // After the window's own handling: a focused widget that wants Escape keeps it.
    keyConn_ = win->signal_key_press_event().connect(sigc::mem_fun(*this, &Navigator::onKey), true);
  }
}

// ---- container plumbing ----

std::vector<Gtk::Widget*> Navigator::ownChildren() const {
  std::vector<Gtk::Widget*> kids;
  for (auto& r : stack_)
    if (own(r->holder)) kids.push_back(r->holder);
  for (auto* w : leaving_)
    if (own(w)) kids.push_back(w);
  return kids;
}

Gtk::Widget* Navigator::topOwnPage() const {
  // Lifted pages are passed over: they are sized by the overlay host, so pushing one leaves this
  // widget's size request as it was.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (own((*it)->holder)) return (*it)->page;
  return nullptr;
}

// Tells GTK that no children can be added through the generic container calls.
GType Navigator::child_type_vfunc() const { return G_TYPE_NONE; }

void Navigator::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // Copy first: the callback may remove children (destroy).
  for (auto* w : ownChildren()) callback(w->gobj(), data);
}

void Navigator::on_add(Gtk::Widget*) { g_warning("navigator: use push() to add a page"); }

void Navigator::on_remove(Gtk::Widget* w) { pageGone(w); }

Gtk::SizeRequestMode Navigator::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void Navigator::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (auto* top = topOwnPage()) top->get_preferred_width(minimum, natural);
}

void Navigator::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (auto* top = topOwnPage()) top->get_preferred_height(minimum, natural);
}

void Navigator::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (auto* top = topOwnPage()) top->get_preferred_height_for_width(width, minimum, natural);
}

void Navigator::get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (auto* top = topOwnPage()) top->get_preferred_width_for_height(height, minimum, natural);
}

void Navigator::on_size_allocate(Gtk::Allocation& a) {
  set_allocation(a);
  for (auto* w : ownChildren()) {
    // Hidden pages are skipped without harm: showOnly() queues a resize, so a page gets its
    // allocation once it is shown.
    if (!w->get_child_visible() || !w->get_visible()) continue;
    int mn, nat;
    w->get_preferred_width(mn, nat);  // GTK wants a measure before every allocation
    w->get_preferred_height_for_width(a.get_width(), mn, nat);
    if (w == sliding_) {
      Gtk::Allocation moved = a;
      // At offset -0.25 and height 800 the page lies 200 pixels above its place. The navigator has
      // no window of its own, so child positions include its own y.
      moved.set_y(a.get_y() + static_cast<int>(std::lround(slideOffset_ * a.get_height())));
      w->size_allocate(moved);
      continue;
    }
    w->size_allocate(a);
  }
}

bool Navigator::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Painted before the children, so this colour is what shows while both pages are near 0.
  paintPage(cr, *this);
  return Gtk::Container::on_draw(cr);
}

Navigator* root() { return g_root; }
void setRoot(Navigator* nav) { g_root = nav; }

Navigator* of(Gtk::Widget& w) {
  // Starts at the widget itself, so a navigator passed in is its own answer.
  for (Gtk::Widget* p = &w; p; p = p->get_parent()) {
    if (auto* n = dynamic_cast<Navigator*>(p)) return n;
    // A lifted page's layer sits in the overlay host, not in its navigator.
    if (auto* layer = dynamic_cast<PageLayer*>(p)) return &layer->navigator();
  }
  return nullptr;
}

}  // namespace navigator
