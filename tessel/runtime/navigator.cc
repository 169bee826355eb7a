#include "runtime/navigator.h"

#include <algorithm>
#include <cmath>

#include "runtime/kv_clock.h"

namespace navigator {

namespace {
Navigator* g_root = nullptr;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double interval(double t, double begin, double end) { return clamp01((t - begin) / (end - begin)); }
}  // namespace

const char* gtkmmReady(const char* typeName) {
  Gtk::Main::init_gtkmm_internals();  // idempotent
  return typeName;
}

bool animationsEnabled(const Gtk::Widget& w) {
  auto settings = const_cast<Gtk::Widget&>(w).get_settings();
  return !settings || settings->property_gtk_enable_animations().get_value();
}

FadePair fadeThrough(double t, bool popping) {
  auto in = [](double v) { return Cubic{0.2, 0.8, 0.2, 1.0}.at(v); };
  auto out = [](double v) { return Cubic{0.4, 0.0, 1.0, 1.0}.at(v); };
  t = clamp01(t);
  if (!popping) return {1 - out(interval(t, 0, 0.35)), in(interval(t, 0.35, 1))};
  // A pop runs the same animation backwards, with the reverse curve on the way out.
  const double a = 1 - t;
  return {out(interval(a, 0.35, 1)), 1 - out(interval(a, 0, 0.35))};
}

// ---- Tween ----

void Tween::start(Gtk::Widget& w, Ms duration, std::function<void(double)> onValue, std::function<void()> onDone) {
  stop();
  widget_ = &w;
  onValue_ = std::move(onValue);
  onDone_ = std::move(onDone);
  durationUs_ = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  progress_ = 0;
  running_ = true;
  if (durationUs_ <= 0 || !animationsEnabled(w) || !w.get_mapped()) {
    finish();
    return;
  }
  startUs_ = kv_clock::monotonicUs();
  tickId_ = w.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return tick(); });
  unmapConn_ = w.signal_unmap().connect([this] { finish(); });
}

bool Tween::tick() {
  const double t = double(kv_clock::monotonicUs() - startUs_) / double(durationUs_);
  if (t >= 1) {
    tickId_ = 0;  // returning false removes the callback
    finish();
    return false;
  }
  progress_ = std::max(0.0, t);
  if (onValue_) onValue_(progress_);
  return true;
}

void Tween::finish() {
  if (!running_) return;
  stop();
  progress_ = 1;
  auto value = std::move(onValue_);
  auto done = std::move(onDone_);
  onValue_ = nullptr;
  onDone_ = nullptr;
  if (value) value(1.0);
  if (done) done();
}

void Tween::stop() {
  running_ = false;
  if (tickId_ && widget_) widget_->remove_tick_callback(tickId_);
  tickId_ = 0;
  unmapConn_.disconnect();
}

// ---- Navigator ----

Navigator::Navigator() : Glib::ObjectBase(gtkmmReady("kv_navigator")) {
  set_has_window(false);
  set_redraw_on_allocate(false);
  get_style_context()->add_class("kv-navigator");
}

Navigator::~Navigator() {
  *alive_ = false;
  tween_.stop();
  keyConn_.disconnect();
  if (g_root == this) g_root = nullptr;
  // gtkmm cannot reach our remove() once this destructor has run: let go of every page here.
  auto routes = std::move(stack_);
  stack_.clear();
  for (auto* w : std::exchange(leaving_, {})) w->unparent();
  for (auto& r : routes) {
    if (auto* a = aware(r->page)) a->routeRemoved();
    r->page->unparent();
  }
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

void Navigator::setPageColor(const Gdk::RGBA& c) {
  pageColor_ = c;
  queue_draw();
}

Gtk::Widget* Navigator::generate(const std::string& name, const std::any& args) {
  if (!generator_) return nullptr;
  return generator_(name, args);
}

void Navigator::pushRoute(Gtk::Widget* page, RouteOptions options, ResultSlot slot, Replace mode, std::any oldResult,
                          RoutePredicate keep) {
  if (!page || page->get_parent()) {
    g_warning("navigator: a page must be a new widget without a parent");
    slot.complete();
    return;
  }
  tween_.finish();
  Gtk::manage(page);
  Gtk::Widget* prevTop = currentPage();
  const Ms duration = durationOf(options);

  std::vector<std::unique_ptr<Route>> removed;
  if (mode == Replace::top && !stack_.empty()) {
    removed = takeFrom(stack_.size() - 1);
  } else if (mode == Replace::until) {
    size_t keepCount = 0;
    for (size_t i = stack_.size(); i-- > 0;) {
      if (keep && keep(RouteInfo{stack_[i]->options.name, stack_[i]->page, i})) {
        keepCount = i + 1;
        break;
      }
    }
    removed = takeFrom(keepCount);
  }
  const bool prevLeaves = prevTop && !removed.empty() && removed.front()->page == prevTop;

  page->set_parent(*this);
  page->show();
  stack_.push_back(std::make_unique<Route>(Route{page, std::move(options), std::move(slot)}));
  notifyRemoved(removed);
  startFade(prevTop, page, false, duration, prevLeaves);

  if (prevTop && !prevLeaves)
    if (auto* a = aware(prevTop)) a->routeCovered();
  if (auto* a = aware(page)) a->routePushed();
  retire(std::move(removed), prevLeaves ? prevTop : nullptr, std::move(oldResult));
}

std::vector<std::unique_ptr<Navigator::Route>> Navigator::takeFrom(size_t from) {
  std::vector<std::unique_ptr<Route>> out;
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

void Navigator::retire(std::vector<std::unique_ptr<Route>> routes, Gtk::Widget* leaving, std::any topResult) {
  // `leaving` belongs to the fade (which may already have dropped it).
  for (auto& r : routes)
    if (r->page != leaving) dropChild(r->page);
  changed.emit();
  // Results last: an awaiting page may push or pop again right away.
  bool first = true;
  for (auto& r : routes) {
    r->result.complete(first ? std::move(topResult) : std::any());
    first = false;
  }
}

void Navigator::startFade(Gtk::Widget* leaving, Gtk::Widget* entering, bool popping, Ms duration, bool dropLeaving) {
  if (dropLeaving && leaving) leaving_.push_back(leaving);
  showOnly(leaving, entering);
  if (!leaving || !entering) {
    if (entering) entering->set_opacity(1);
    showOnly(entering, nullptr);
    if (dropLeaving && leaving) dropChild(leaving);
    return;
  }
  auto apply = [this, leaving, entering, popping](double t) {
    const FadePair f = fadeThrough(t, popping);
    leaving->set_opacity(f.leaving);
    entering->set_opacity(f.entering);
    queue_draw();
  };
  apply(0);
  tween_.start(*this, animationsEnabled(*this) ? duration : Ms(0), apply, [this, leaving, entering, dropLeaving] {
    leaving->set_opacity(1);
    entering->set_opacity(1);
    showOnly(entering, nullptr);
    if (dropLeaving) dropChild(leaving);
  });
}

void Navigator::showOnly(Gtk::Widget* a, Gtk::Widget* b) {
  auto apply = [&](Gtk::Widget* w) { w->set_child_visible(w == a || w == b); };
  for (auto& r : stack_) apply(r->page);
  for (auto* w : leaving_) apply(w);
  queue_resize();
}

void Navigator::dropChild(Gtk::Widget* w) {
  auto it = std::find(leaving_.begin(), leaving_.end(), w);
  if (it != leaving_.end()) leaving_.erase(it);
  // Managed: unparenting destroys the page.
  w->unparent();
  queue_resize();
}

bool Navigator::pop(std::any result) {
  if (!canPop()) return false;
  popTo(stack_.size() - 1, std::move(result));
  return true;
}

void Navigator::popTo(size_t keepCount, std::any result) {
  keepCount = std::max<size_t>(keepCount, 1);
  if (keepCount >= stack_.size()) return;
  tween_.finish();
  auto removed = takeFrom(keepCount);
  Gtk::Widget* leaving = removed.front()->page;
  Gtk::Widget* top = currentPage();
  notifyRemoved(removed);
  startFade(leaving, top, true, durationOf(removed.front()->options), true);
  if (auto* a = aware(top)) a->routeUncovered();
  retire(std::move(removed), leaving, std::move(result));
}

void Navigator::popUntil(const RoutePredicate& stop) {
  for (size_t i = stack_.size(); i-- > 0;) {
    if (i == 0 || stop(RouteInfo{stack_[i]->options.name, stack_[i]->page, i})) {
      popTo(i + 1, {});
      return;
    }
  }
}

void Navigator::popUntilFirst() { popTo(1, {}); }

void Navigator::popUntilNamed(const std::string& name) {
  popUntil([&](const RouteInfo& r) { return r.name == name; });
}

bool Navigator::removeRoute(Gtk::Widget& page, std::any result) {
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto& r) { return r->page == &page; });
  if (it == stack_.end()) return false;
  if (it + 1 == stack_.end()) return pop(std::move(result));
  tween_.finish();
  std::vector<std::unique_ptr<Route>> removed;
  removed.push_back(std::move(*it));
  stack_.erase(it);
  notifyRemoved(removed);
  retire(std::move(removed), nullptr, std::move(result));
  return true;
}

Task<bool> Navigator::maybePop() {
  if (!canPop() || guardRunning_) co_return false;
  Gtk::Widget* page = currentPage();
  if (auto* a = aware(page)) {
    auto alive = alive_;
    guardRunning_ = true;
    bool ok = false;
    try {
      ok = co_await a->mayPop();
    } catch (const std::exception& e) {
      g_warning("navigator: a page's close guard failed: %s", e.what());
    }
    if (!*alive) co_return false;
    guardRunning_ = false;
    // The page may have gone another way while it was asking.
    if (!ok || currentPage() != page) co_return false;
  }
  co_return pop();
}

bool Navigator::onKey(GdkEventKey* e) {
  const bool back = e->keyval == GDK_KEY_Escape || e->keyval == GDK_KEY_Back ||
                    ((e->state & GDK_MOD1_MASK) && e->keyval == GDK_KEY_Left);
  if (!back || !get_mapped() || !canPop()) return false;
  if (g_root && g_root != this) return false;  // the root navigator owns the back key
  detach(maybePop());
  return true;
}

void Navigator::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::Container::on_hierarchy_changed(previous);
  keyConn_.disconnect();
  if (auto* win = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    // After the window's own handling: a focused widget that wants Escape keeps it.
    keyConn_ = win->signal_key_press_event().connect(sigc::mem_fun(*this, &Navigator::onKey), true);
  }
}

// ---- container plumbing ----

GType Navigator::child_type_vfunc() const { return G_TYPE_NONE; }

void Navigator::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // Copy first: the callback may remove children (destroy).
  std::vector<Gtk::Widget*> kids;
  for (auto& r : stack_) kids.push_back(r->page);
  kids.insert(kids.end(), leaving_.begin(), leaving_.end());
  for (auto* w : kids) callback(w->gobj(), data);
}

void Navigator::on_add(Gtk::Widget*) { g_warning("navigator: use push() to add a page"); }

void Navigator::on_remove(Gtk::Widget* w) {
  // Someone else destroyed a page: take it off the stack as a removal without result.
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto& r) { return r->page == w; });
  if (it != stack_.end()) {
    tween_.finish();
    auto route = std::move(*it);
    stack_.erase(it);
    w->unparent();
    showOnly(currentPage(), nullptr);
    changed.emit();
    route->result.complete();
    return;
  }
  auto isLeaving = [&] { return std::find(leaving_.begin(), leaving_.end(), w) != leaving_.end(); };
  if (!isLeaving()) return;
  tween_.finish();  // its end drops the page; the tween must not outlive it
  if (isLeaving()) dropChild(w);
}

Gtk::SizeRequestMode Navigator::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void Navigator::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (auto* top = currentPage()) top->get_preferred_width(minimum, natural);
}

void Navigator::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (auto* top = currentPage()) top->get_preferred_height(minimum, natural);
}

void Navigator::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (auto* top = currentPage()) top->get_preferred_height_for_width(width, minimum, natural);
}

void Navigator::get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (auto* top = currentPage()) top->get_preferred_width_for_height(height, minimum, natural);
}

void Navigator::on_size_allocate(Gtk::Allocation& a) {
  set_allocation(a);
  std::vector<Gtk::Widget*> kids;
  for (auto& r : stack_) kids.push_back(r->page);
  kids.insert(kids.end(), leaving_.begin(), leaving_.end());
  for (auto* w : kids) {
    if (!w->get_child_visible() || !w->get_visible()) continue;
    int mn, nat;
    w->get_preferred_width(mn, nat);  // GTK wants a measure before every allocation
    w->get_preferred_height_for_width(a.get_width(), mn, nat);
    w->size_allocate(a);
  }
}

bool Navigator::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int w = get_allocated_width(), h = get_allocated_height();
  if (pageColor_) {
    Gdk::Cairo::set_source_rgba(cr, *pageColor_);
    cr->paint();
  } else {
    get_style_context()->render_background(cr, 0, 0, w, h);
  }
  return Gtk::Container::on_draw(cr);
}

Navigator* root() { return g_root; }
void setRoot(Navigator* nav) { g_root = nav; }

Navigator* of(Gtk::Widget& w) {
  for (Gtk::Widget* p = &w; p; p = p->get_parent())
    if (auto* n = dynamic_cast<Navigator*>(p)) return n;
  return nullptr;
}

}  // namespace navigator
