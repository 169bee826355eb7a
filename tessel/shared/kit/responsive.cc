#include "shared/kit/responsive.h"

#include "shared/kit/icon_grid.h"

namespace responsive {

KvWidth kvWidthOf(double w) { return kv_format::widthOf(w); }

KvWidth kvWidthOf(const Gtk::Widget& context) {
  auto* top = const_cast<Gtk::Widget&>(context).get_toplevel();
  const int w = top != nullptr ? top->get_allocated_width() : context.get_allocated_width();
  return kvWidthOf(double(w));
}

bool isSheetBottom(const Gtk::Widget& context) { return kvWidthOf(context) == KvWidth::compact; }

overlay::SheetOptions bottomSheetOptions() {
  overlay::SheetOptions o;
  o.dragHandle = true;
  o.dismissible = true;
  o.maxWidth = 1e9;
  return o;
}

overlay::DialogOptions sheetDialogOptions() {
  overlay::DialogOptions o;
  o.barrierDismissible = true;
  o.maxWidth = 720;
  o.maxHeightFraction = 0.85;
  o.radius = 18;
  return o;
}

Task<void> kvShowSheet(Gtk::Widget& context, std::function<Gtk::Widget*()> builder) {
  Returns<std::monostate> none;
  co_await kvShowSheet(context, none, std::move(builder));
}

}  // namespace responsive

KvContentWidth::KvContentWidth(Gtk::Widget& child, int maxWidth) : maxWidth_(maxWidth) {
  pack_start(child, true, true);
  child.show();
}

void KvContentWidth::setMaxWidth(int w) {
  maxWidth_ = w;
  queue_resize();
}

void KvContentWidth::on_size_allocate(Gtk::Allocation& a) {
  set_allocation(a);
  const int w = std::min(a.get_width(), maxWidth_);
  Gtk::Allocation c(a.get_x() + (a.get_width() - w) / 2, a.get_y(), w, a.get_height());
  for (auto* child : get_children())
    if (child->get_visible()) child->size_allocate(c);
}

void KvContentWidth::get_preferred_width_vfunc(int& min, int& nat) const {
  Gtk::Box::get_preferred_width_vfunc(min, nat);
  min = std::min(min, maxWidth_);
  nat = std::min(nat, maxWidth_);
}

KvAppBar::KvAppBar(const std::string& title, std::vector<Gtk::Widget*> actions) {
  get_style_context()->add_class("kv-appbar");
  set_size_request(-1, 56);
  auto* t = Gtk::make_managed<KvLabel>(title, brand::kvSans(16.5, {KvRole::ink, 600, {}}));
  t->oneLine();
  t->set_margin_start(16);
  pack_start(*t, true, true);
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) pack_end(**it, false, false);
  show_all_children();
}

KvScaffoldBase::KvScaffoldBase(Gtk::Widget& body, Gtk::Widget* appBar, int maxWidth)
    : body_(&body), appBar_(appBar), maxWidth_(maxWidth) {
  kept_ = {body_, appBar_};
  // The scaffold holds its parts itself, so moving them between layouts never frees them.
  for (auto* w : kept_)
    if (w != nullptr) g_object_ref_sink(w->gobj());
  get_style_context()->add_class("kv-bg-page");
}

KvScaffoldBase::~KvScaffoldBase() {
  relayout_.disconnect();
  windowResized_.disconnect();
  for (auto* w : kept_) release(w);
  for (auto* w : kept_)
    if (w != nullptr) g_object_unref(w->gobj());
}

void KvScaffoldBase::release(Gtk::Widget* w) {
  if (w == nullptr) return;
  if (auto* parent = w->get_parent()) parent->remove(*w);
}

void KvScaffoldBase::layoutFor(KvWidth cls) {
  if (built_ && cls == cls_) return;
  const bool first = !built_;
  built_ = true;
  cls_ = cls;
  for (auto* w : kept_) release(w);
  if (current_ != nullptr) delete current_;
  current_ = build(cls);
  add(*current_);
  if (first) {
    current_->show_all();
    return;
  }
  // Later layouts show their own frame only: what the body hid stays hidden.
  std::function<void(Gtk::Widget&)> showFrame = [&](Gtk::Widget& w) {
    w.show();
    if (std::find(kept_.begin(), kept_.end(), &w) != kept_.end()) return;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children()) showFrame(*child);
  };
  showFrame(*current_);
}

void KvScaffoldBase::follow() {
  // The class is the window's, not this widget's: a scaffold in part of a wide window still shows the rail.
  if (relayout_.connected()) return;  // the pending relayout reads the class when it runs
  if (built_ && responsive::kvWidthOf(*this) == cls_) return;
  // Relayout after this pass (GTK does not allow changing the tree inside an allocation), ahead of the
  // next layout and draw: running animations keep those busy and would starve a default idle.
  relayout_ = Glib::signal_idle().connect(
      [this] {
        layoutFor(responsive::kvWidthOf(*this));
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

void KvScaffoldBase::on_size_allocate(Gtk::Allocation& a) {
  Gtk::Overlay::on_size_allocate(a);
  follow();
}

void KvScaffoldBase::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::Overlay::on_hierarchy_changed(previous);
  windowResized_.disconnect();
  // The window may change width while this widget keeps its own size (a fixed-size cell).
  Gtk::Widget* top = get_toplevel();
  if (top != nullptr && top != this && top->get_is_toplevel())
    windowResized_ = top->signal_size_allocate().connect([this](Gtk::Allocation&) { follow(); });
}

void KvScaffoldBase::get_preferred_width_vfunc(int& min, int& nat) const {
  Gtk::Overlay::get_preferred_width_vfunc(min, nat);
  // The width class follows the space given, so never insist on the wide layout's width.
  min = std::min(min, 320);
}

Gtk::Widget* KvScaffoldBase::wideAppBar() {
  if (appBar_ == nullptr) return nullptr;
  auto* bar = Gtk::make_managed<Gtk::Box>();
  bar->get_style_context()->add_class("kv-wide-appbar");
  bar->pack_start(*Gtk::make_managed<KvContentWidth>(*appBar_, maxWidth_), true, true);
  return bar;
}

KvNavScaffold::KvNavScaffold(std::vector<KvNavItem> items, int selected, std::function<void(int)> onSelected,
                             Gtk::Widget& body, Gtk::Widget* appBar, Gtk::Widget* aboveNav, int maxWidth)
    : KvScaffoldBase(body, appBar, maxWidth), items_(std::move(items)), selected_(selected),
      onSelected_(std::move(onSelected)), aboveNav_(aboveNav) {
  if (aboveNav_ != nullptr) {
    g_object_ref_sink(aboveNav_->gobj());
    kept_.push_back(aboveNav_);
  }
  layoutFor(KvWidth::expanded);
}

void KvNavScaffold::setSelected(int i) {
  selected_ = i;
  const KvWidth c = widthClass();
  layoutFor(c == KvWidth::compact ? KvWidth::medium : KvWidth::compact);
  layoutFor(c);
}

void KvNavScaffold::setItems(std::vector<KvNavItem> items) {
  items_ = std::move(items);
  setSelected(selected_);
}

void KvNavScaffold::setAboveNav(Gtk::Widget* w) {
  if (w == aboveNav_) return;
  if (aboveNav_ != nullptr) {
    release(aboveNav_);
    std::erase(kept_, aboveNav_);
    g_object_unref(aboveNav_->gobj());
  }
  aboveNav_ = w;
  if (w != nullptr) {
    g_object_ref_sink(w->gobj());
    kept_.push_back(w);
  }
  setSelected(selected_);
}

Gtk::Widget* KvNavScaffold::destination(size_t i, bool rail, bool extended) {
  const auto& it = items_[i];
  const bool sel = int(i) == selected_;
  auto* icon = Gtk::make_managed<KvIcon>(sel ? it.selectedIcon : it.icon, 23, sel ? KvRole::accent : KvRole::secondary);
  Gtk::Widget* badged = kvBadgedIcon(*icon, kv_format::navBadge(it.badge), it.badgeColor, it.badgeColor.has_value());
  // Every icon keeps the badge's room, so icons and labels line up whether or not they carry one;
  // the room on both sides keeps a centred icon centred.
  icon->set_margin_top(6);
  icon->set_margin_end(10);
  icon->set_margin_start(extended ? 0 : 10);
  auto* label = Gtk::make_managed<KvLabel>(
      it.label, brand::kvSans(extended ? 14 : 10.5, {sel ? KvRole::accent : KvRole::secondary, sel ? 600 : 500, {}}));
  auto* box = Gtk::make_managed<Gtk::Box>(extended ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL,
                                          extended ? 12 : 4);
  box->pack_start(*badged, false, false);
  box->pack_start(*label, false, false);
  box->set_halign(extended ? Gtk::ALIGN_START : Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  label->set_xalign(extended ? 0.0f : 0.5f);
  if (rail) {
    box->set_margin_top(10);
    box->set_margin_bottom(10);
    box->set_margin_start(extended ? 20 : 8);
    box->set_margin_end(extended ? 20 : 8);
  }
  auto* tap = Gtk::make_managed<KvTap>([this, i] {
    if (onSelected_) onSelected_(int(i));
  });
  tap->add(*box);
  return tap;
}

Gtk::Widget* KvNavScaffold::build(KvWidth cls) {
  if (cls == KvWidth::compact) {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    if (appBar_ != nullptr) col->pack_start(*appBar_, false, false);
    col->pack_start(*body_, true, true);
    if (aboveNav_ != nullptr) col->pack_start(*aboveNav_, false, false);
    auto* bar = Gtk::make_managed<Gtk::Box>();
    bar->set_homogeneous(true);
    bar->get_style_context()->add_class("kv-navbar");
    bar->set_size_request(-1, 62);
    for (size_t i = 0; i < items_.size(); ++i) bar->pack_start(*destination(i, false, false), true, true);
    col->pack_start(*bar, false, false);
    return col;
  }
  const bool extended = cls == KvWidth::expanded;
  auto* row = Gtk::make_managed<Gtk::Box>();
  auto* rail = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  rail->get_style_context()->add_class("kv-rail");
  rail->set_size_request(extended ? 200 : 80, -1);
  auto* dests = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  dests->set_margin_top(12);
  for (size_t i = 0; i < items_.size(); ++i) dests->pack_start(*destination(i, true, extended), false, false);
  rail->pack_start(*dests, false, false);
  row->pack_start(*rail, false, false);
  row->pack_start(*kvDivider(false), false, false);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  if (Gtk::Widget* bar = wideAppBar()) col->pack_start(*bar, false, false);
  col->pack_start(*Gtk::make_managed<KvContentWidth>(*body_, maxWidth_), true, true);
  if (aboveNav_ != nullptr) col->pack_start(*Gtk::make_managed<KvContentWidth>(*aboveNav_, maxWidth_), false, false);
  row->pack_start(*col, true, true);
  return row;
}

KvPageScaffold::KvPageScaffold(Gtk::Widget& body, KvPageOpts o)
    : KvScaffoldBase(body, o.appBar, o.maxWidth), o_(o) {
  for (auto* w : {o_.fab, o_.bottomBar})
    if (w != nullptr) {
      g_object_ref_sink(w->gobj());
      kept_.push_back(w);
    }
  if (o_.background) kv_style::setLocalCss(*this, "background-color: " + o_.background->css() + ";");
  layoutFor(KvWidth::expanded);
}

Gtk::Widget* KvPageScaffold::build(KvWidth cls) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  const bool compact = cls == KvWidth::compact;
  if (compact) {
    if (appBar_ != nullptr) col->pack_start(*appBar_, false, false);
    col->pack_start(*body_, true, true);
    if (o_.bottomBar != nullptr) col->pack_start(*o_.bottomBar, false, false);
  } else {
    if (Gtk::Widget* bar = wideAppBar()) col->pack_start(*bar, false, false);
    col->pack_start(*Gtk::make_managed<KvContentWidth>(*body_, maxWidth_), true, true);
    if (o_.bottomBar != nullptr)
      col->pack_start(*Gtk::make_managed<KvContentWidth>(*o_.bottomBar, maxWidth_), false, false);
  }
  if (o_.fab == nullptr) return col;
  auto* ov = Gtk::make_managed<Gtk::Overlay>();
  ov->add(*col);
  o_.fab->set_halign(Gtk::ALIGN_END);
  o_.fab->set_valign(Gtk::ALIGN_END);
  o_.fab->set_margin_end(16);
  o_.fab->set_margin_bottom(16);
  ov->add_overlay(*o_.fab);
  return ov;
}
