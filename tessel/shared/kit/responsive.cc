/*
 * Picks a width class from the window's width and lays out sheets, navigation pages and plain
 * pages to suit it. A scaffold owns references to its parts and builds a throwaway frame around
 * them for each class. An allocation of the scaffold or its window runs follow(), which schedules
 * layoutFor() in an idle; that detaches the parts, deletes the old frame and calls the subclass's
 * build(). Pointers to frame widgets, such as limits_ or destHost_, therefore hold only for the
 * current layout, while the parts in kept_ live on through all of them.
 */
#include "shared/kit/responsive.h"

#include "shared/kit/icon_grid.h"

namespace responsive {

KvWidth kvWidthOf(double w) { return kv_format::widthOf(w); }

KvWidth kvWidthOf(const Gtk::Widget& context) {
  // A widget without a parent is its own toplevel, so until it is placed in a window it is classed
  // by its own allocated width.
  auto* top = const_cast<Gtk::Widget&>(context).get_toplevel();
  const int w = top != nullptr ? top->get_allocated_width() : context.get_allocated_width();
  return kvWidthOf(double(w));
}

bool isSheetBottom(const Gtk::Widget& context) { return kvWidthOf(context) == KvWidth::compact; }

overlay::SheetOptions bottomSheetOptions() {
  overlay::SheetOptions o;
  o.dragHandle = true;
  o.dismissible = true;
  // Far beyond any window's width, so the sheet is in effect not limited.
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

Task<void> kvShowSheet(Gtk::Widget& context, std::function<Gtk::Widget*()> builder,
                       std::optional<overlay::SheetHeight> height) {
  // The typed overload needs a result object; this one stays in the coroutine's frame until the
  // sheet closes. Its value is dropped, so the caller cannot tell a dismissal from a normal close.
  Returns<std::monostate> none;
  co_await kvShowSheet(context, none, std::move(builder), height);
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
  // With maxWidth_ 720, an allocation 1000 wide gives the child 720 at an offset of 140; one 500
  // wide is passed on whole with no offset.
  const int w = std::min(a.get_width(), maxWidth_);
  Gtk::Allocation c(a.get_x() + (a.get_width() - w) / 2, a.get_y(), w, a.get_height());
  for (auto* child : get_children())
    if (child->get_visible()) child->size_allocate(c);
}

void KvContentWidth::get_preferred_width_vfunc(int& min, int& nat) const {
  KvPlacingBox::get_preferred_width_vfunc(min, nat);
  min = std::min(min, maxWidth_);
  nat = std::min(nat, maxWidth_);
}

// The visible children share one rectangle, so the tallest decides. Offered 1000 with a limit of
// 720, they are measured at 720, where wrapped text may need more lines; measuring at 1000 could
// ask for too little height.
void KvContentWidth::get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const {
  min = nat = 0;
  for (auto* child : get_children()) {
    if (!child->get_visible()) continue;
    int m = 0, n = 0;
    child->get_preferred_height_for_width(std::min(width, maxWidth_), m, n);
    min = std::max(min, m);
    nat = std::max(nat, n);
  }
}

KvAppBar::KvAppBar(const std::string& title, std::vector<Gtk::Widget*> actions) {
  get_style_context()->add_class("kv-appbar");
  set_size_request(-1, 56);
  auto* t = Gtk::make_managed<KvLabel>(title, brand::kvSans(16.5, {KvRole::ink, 600, {}}));
  t->oneLine();
  t->get_style_context()->add_class("kv-appbar-title");
  t->set_margin_start(16);
  pack_start(*t, true, true);
  // pack_end fills from the right edge inwards, so the list is walked backwards: for {a, b}, b is
  // packed first at the edge and a to its left, and they read in the given order.
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) pack_end(**it, false, false);
  show_all_children();
}

// No layout is made here, because build() is pure virtual at this point and needs the subclass's
// fields. Each subclass constructor calls layoutFor() once its own parts are kept.
KvScaffoldBase::KvScaffoldBase(Gtk::Widget& body, Gtk::Widget* appBar, int maxWidth)
    : body_(&body), appBar_(appBar), maxWidth_(maxWidth) {
  keep(body_);
  keep(appBar_);
  get_style_context()->add_class("kv-bg-page");
}

KvScaffoldBase::~KvScaffoldBase() {
  // Both handlers capture this, so they must be gone before the members are.
  relayout_.disconnect();
  windowResized_.disconnect();
  // All parts are detached before any reference is dropped, since one kept part can sit inside
  // another, as a page's body does in its scroller.
  for (auto* w : kept_) release(w);
  for (auto* w : kept_) g_object_unref(w->gobj());
}

void KvScaffoldBase::keep(Gtk::Widget* w) {
  // The scaffold holds its parts itself, so moving them between layouts never frees them.
  if (w == nullptr) return;
  // Takes over the floating reference of a new managed widget, or adds one to a widget already
  // owned. It is paired with the unref in forget() or in the destructor.
  g_object_ref_sink(w->gobj());
  kept_.push_back(w);
}

void KvScaffoldBase::forget(Gtk::Widget* w) {
  if (w == nullptr) return;
  // Removing the widget from its parent drops the parent's reference; the scaffold's own keeps it
  // alive until the unref below, after which `w` may be gone.
  release(w);
  std::erase(kept_, w);
  g_object_unref(w->gobj());
}

void KvScaffoldBase::release(Gtk::Widget* w) {
  if (w == nullptr) return;
  if (auto* parent = w->get_parent()) parent->remove(*w);
}

Gtk::Widget* KvScaffoldBase::limited(Gtk::Widget& w) {
  auto* limit = Gtk::make_managed<KvContentWidth>(w, maxWidth_);
  // Recorded so that setMaxWidth() can change the limit without a new layout.
  limits_.push_back(limit);
  return limit;
}

void KvScaffoldBase::setMaxWidth(int w) {
  if (w == maxWidth_) return;
  maxWidth_ = w;
  for (auto* l : limits_) l->setMaxWidth(w);
}

void KvScaffoldBase::layoutFor(KvWidth cls) {
  // built_ matters because cls_ starts as expanded and the constructors ask for expanded:
  // comparing the class alone would skip the first layout.
  if (built_ && cls == cls_) return;
  const bool first = !built_;
  built_ = true;
  cls_ = cls;
  // The parts must leave the old frame before it is deleted, as a destroyed GTK container destroys
  // its children too. limits_ is emptied for the same reason: its wrappers go with the frame.
  for (auto* w : kept_) release(w);
  limits_.clear();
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
    // A kept part is shown itself but not entered, so the visibility of the widgets inside it is
    // left alone.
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
        // Returning false ends the idle, so relayout_ no longer counts as connected and the next
        // class change can schedule another.
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

// The constructors lay out as expanded whatever the window is; the first allocation is where a
// narrower window is noticed and corrected.
void KvScaffoldBase::on_size_allocate(Gtk::Allocation& a) {
  Gtk::Overlay::on_size_allocate(a);
  follow();
}

void KvScaffoldBase::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::Overlay::on_hierarchy_changed(previous);
  // The scaffold may have moved to another window, and the old one must no longer trigger
  // relayouts here.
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
  // The outer box spans the whole width and carries the style class, while the bar inside keeps to
  // the content width and so lines up with the body.
  bar->pack_start(*limited(*appBar_), true, true);
  return bar;
}

KvNavScaffold::KvNavScaffold(std::vector<KvNavItem> items, int selected, std::function<void(int)> onSelected,
                             Gtk::Widget& body, Gtk::Widget* appBar, Gtk::Widget* aboveNav, int maxWidth)
    : KvScaffoldBase(body, appBar, maxWidth), items_(std::move(items)), selected_(selected),
      onSelected_(std::move(onSelected)), aboveNav_(aboveNav) {
  keep(aboveNav_);
  layoutFor(KvWidth::expanded);
}

void KvNavScaffold::setSelected(int i) {
  kvReselect(selected_, i, dests_.size(), [this](size_t d) { styleDestination(d); });
}

// items_ and dests_ are read with the same index, so the destinations are refilled as soon as the
// items change. selected_ stays as it is; if it lies beyond the new list, no destination is
// highlighted.
void KvNavScaffold::setItems(std::vector<KvNavItem> items) {
  items_ = std::move(items);
  fillDestinations();
}

void KvNavScaffold::setAboveNav(Gtk::Widget* w) {
  // Setting the same widget again must stop here, since forget() could drop its last reference
  // before keep() took a new one.
  if (w == aboveNav_) return;
  forget(aboveNav_);
  aboveNav_ = w;
  keep(aboveNav_);
  if (aboveNav_ != nullptr && aboveSlot_ != nullptr) {
    aboveSlot_->pack_start(*aboveNav_, true, true);
    aboveNav_->show();
  }
}

void KvNavScaffold::styleDestination(size_t i) {
  const auto& it = items_[i];
  const bool sel = int(i) == selected_;
  dests_[i].icon->setIcon(sel ? it.selectedIcon : it.icon);
  dests_[i].icon->setColor(sel ? KvRole::accent : KvRole::secondary);
  dests_[i].label->setStyle(
      brand::kvSans(extended_ ? 14 : 10.5, {sel ? KvRole::accent : KvRole::secondary, sel ? 600 : 500, {}}));
}

Gtk::Widget* KvNavScaffold::destination(size_t i, bool rail, bool extended) {
  const auto& it = items_[i];
  auto* icon = Gtk::make_managed<KvIcon>(it.icon, 23);
  icon->set_halign(extended ? Gtk::ALIGN_START : Gtk::ALIGN_CENTER);
  icon->set_valign(Gtk::ALIGN_CENTER);
  auto* label = Gtk::make_managed<KvLabel>(it.label, TextStyle{});
  label->set_xalign(extended ? 0.0f : 0.5f);
  auto* box = Gtk::make_managed<Gtk::Box>(extended ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL,
                                          extended ? 12 : 4);
  box->set_halign(extended ? Gtk::ALIGN_START : Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  if (rail) {
    box->set_margin_top(10);
    box->set_margin_bottom(10);
    box->set_margin_start(extended ? 20 : 8);
    box->set_margin_end(extended ? 20 : 8);
  }
  const std::string badge = kv_format::navBadge(it.badge);
  const bool money = it.badgeColor.has_value();
  Gtk::Widget* content = box;
  if (extended) {
    // The label follows the icon: every icon's slot is as large as the largest icon with its
    // badge (one size group), so labels line up and no badge reaches one, at any text scale.
    auto* slot = Gtk::make_managed<Gtk::Box>();
    slot->pack_start(*kvBadged(*icon, *icon, badge, it.badgeColor, money, true), false, false);
    iconSlots_->add_widget(*slot);
    box->pack_start(*slot, false, false);
  } else {
    // Under a centred icon the badge lies over the destination's free space.
    box->pack_start(*icon, false, false);
    content = kvBadged(*box, *icon, badge, it.badgeColor, money);
  }
  box->pack_start(*label, false, false);
  // Stored before styling because styleDestination() reads dests_[i]. This also means destinations
  // must be made in item order, starting from an empty dests_.
  dests_.push_back({icon, label});
  styleDestination(i);
  // A tap only reports the index. The highlight moves when setSelected() is called, which is left
  // to the receiver.
  auto* tap = Gtk::make_managed<KvTap>([this, i] {
    if (onSelected_) onSelected_(int(i));
  });
  tap->add(*content);
  return tap;
}

void KvNavScaffold::fillDestinations() {
  if (destHost_ == nullptr) return;
  kvClear(*destHost_);
  dests_.clear();
  // A fresh group for each fill, so it holds the slots of the current destinations only.
  iconSlots_ = Gtk::SizeGroup::create(Gtk::SIZE_GROUP_BOTH);
  for (size_t i = 0; i < items_.size(); ++i) {
    Gtk::Widget* d = destination(i, rail_, extended_);
    // In the bottom bar the destinations expand to share the width equally; in the rail they keep
    // their own height and stack from the top.
    destHost_->pack_start(*d, !rail_, !rail_);
    // Needed here because setItems() refills outside a layout, when nothing else would show the
    // new widgets.
    d->show_all();
  }
}

Gtk::Widget* KvNavScaffold::build(KvWidth cls) {
  // Compact gives a bottom bar. Expanded gives a rail 200 wide with labels beside the icons, and a
  // class between them a rail 80 wide with labels underneath. Both flags must be set before
  // fillDestinations() reads them.
  rail_ = cls != KvWidth::compact;
  extended_ = cls == KvWidth::expanded;
  // Made even when there is nothing to put in it, so setAboveNav() can add a widget later without
  // a new layout.
  aboveSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  if (aboveNav_ != nullptr) aboveSlot_->pack_start(*aboveNav_, true, true);
  if (!rail_) {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    if (appBar_ != nullptr) col->pack_start(*appBar_, false, false);
    col->pack_start(*body_, true, true);
    col->pack_start(*aboveSlot_, false, false);
    destHost_ = Gtk::make_managed<Gtk::Box>();
    destHost_->set_homogeneous(true);
    destHost_->get_style_context()->add_class("kv-navbar");
    destHost_->set_size_request(-1, 62);
    fillDestinations();
    col->pack_start(*destHost_, false, false);
    return col;
  }
  auto* row = Gtk::make_managed<Gtk::Box>();
  auto* rail = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  rail->get_style_context()->add_class("kv-rail");
  rail->set_size_request(extended_ ? 200 : 80, -1);
  destHost_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  destHost_->set_margin_top(12);
  fillDestinations();
  rail->pack_start(*destHost_, false, false);
  row->pack_start(*rail, false, false);
  row->pack_start(*kvDivider(false), false, false);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  if (Gtk::Widget* bar = wideAppBar()) col->pack_start(*bar, false, false);
  col->pack_start(*limited(*body_), true, true);
  col->pack_start(*limited(*aboveSlot_), false, false);
  row->pack_start(*col, true, true);
  return row;
}

KvPageScaffold::KvPageScaffold(Gtk::Widget& body, KvPageOpts o)
    : KvScaffoldBase(body, o.appBar, o.maxWidth), o_(o) {
  keep(o_.fab);
  keep(o_.bottomBar);
  if (o_.scrolls) {
    // The scroller spans the page, so the wheel works over the margins too; the body
    // inside it keeps the content width. Each layout puts the body back in.
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_->get_style_context()->add_class("kv-page-scroller");
    scrolledWidth_ = Gtk::make_managed<KvContentWidth>(*body_, o_.maxWidth);
    scroller_->add(*scrolledWidth_);
    // Keys that move the focus bring the focused widget into view.
    scrolledWidth_->set_focus_vadjustment(scroller_->get_vadjustment());
    // Kept like the body, so a new layout moves the scroller itself and its adjustment, which
    // holds the scroll position, along with it.
    keep(scroller_);
  }
  if (o_.background) kv_style::setLocalCss(*this, "background-color: " + o_.background->css() + ";");
  layoutFor(KvWidth::expanded);
}

void KvPageScaffold::setMaxWidth(int w) {
  KvScaffoldBase::setMaxWidth(w);
  // This limiter is made once in the constructor and not through limited(), so it is not in
  // limits_ and the base call does not reach it.
  if (scrolledWidth_ != nullptr) scrolledWidth_->setMaxWidth(w);
}

Gtk::Widget* KvPageScaffold::build(KvWidth cls) {
  const bool compact = cls == KvWidth::compact;
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  if (Gtk::Widget* bar = compact ? appBar_ : wideAppBar()) col->pack_start(*bar, false, false);
  // The body's area: the body, the floating button over it, and the bottom bar too when the
  // body runs on under it.
  auto* area = Gtk::make_managed<Gtk::Overlay>();
  if (scroller_ != nullptr) {
    // layoutFor() has just taken the body out of this limiter, while the limiter itself stayed
    // inside the scroller.
    scrolledWidth_->pack_start(*body_, true, true);
    area->add(*scroller_);
  } else {
    area->add(compact ? *body_ : *limited(*body_));
  }
  col->pack_start(*area, true, true);
  Gtk::Widget* bottom = nullptr;
  if (o_.bottomBar != nullptr) {
    bottom = compact ? o_.bottomBar : limited(*o_.bottomBar);
    if (o_.extendBody) {
      // Aligned to the end, the bar keeps its own height at the bottom edge instead of filling the
      // area over the body.
      bottom->set_valign(Gtk::ALIGN_END);
      area->add_overlay(*bottom);
    } else {
      col->pack_start(*bottom, false, false);
    }
  }
  if (o_.fab != nullptr) {
    Gtk::Widget* fab = o_.fab;
    fab->set_halign(Gtk::ALIGN_END);
    fab->set_valign(Gtk::ALIGN_END);
    fab->set_margin_end(16);
    fab->set_margin_bottom(16);
    area->add_overlay(*fab);
    if (o_.extendBody && bottom != nullptr) {
      // Over the bar that lies over the body, not under it.
      area->signal_get_child_position().connect(
          [area, fab, bottom](Gtk::Widget* w, Gdk::Rectangle& r) {
            if (w != fab) return false;
            const int width = area->get_allocated_width(), height = area->get_allocated_height();
            int barMin, barNat, fabMinW, fabW, fabMinH, fabH;
            bottom->get_preferred_height_for_width(width, barMin, barNat);
            fab->get_preferred_width(fabMinW, fabW);
            fab->get_preferred_height(fabMinH, fabH);
            // The requested sizes include the margins of 16. In an area of 400 by 700 with a bar
            // 56 high, a 56 px button asks for 72 by 72 and is placed at 328, 572; it ends at 628,
            // 16 above the bar's top at 644.
            r = Gdk::Rectangle(width - fabW, height - barNat - fabH, fabW, fabH);
            return true;
          },
          false);
    }
  }
  return col;
}
