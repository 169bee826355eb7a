/*
 * Builds two GTK boxes: a centred message page whose picture pops in, and a column of placeholder
 * rows that pulse together. The page is complete once constructed. The list is animated by a frame
 * tick callback: sync() starts or stops it on map and on motion setting changes, and tick() sets
 * the opacity from the elapsed time. Both keep tickId_ at zero while no callback is registered,
 * which the destructor relies on too.
 */
#include "shared/kit/ui_bits.h"

#include "runtime/kv_clock.h"
#include "shared/kit/brand_art.h"
#include "shared/kit/motion.h"

EmptyState::EmptyState(const std::string& icon, const std::string& message, std::optional<std::string> actionLabel,
                       std::function<void()> action, bool outlined)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  property_margin() = 32;
  Gtk::Widget* picture;
  // An icon with no brand art falls back to its plain glyph, smaller and half faded.
  if (auto art = brand_art::forIcon(icon, outlined)) {
    picture = Gtk::make_managed<BrandArtView>(*art, 132);
  } else {
    auto* glyph = Gtk::make_managed<KvIcon>(icon, 64, KvRole::secondary, outlined);
    glyph->set_opacity(0.5);
    picture = glyph;
  }
  picture->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*Gtk::make_managed<PopIn>(*picture), false, false);
  pack_start(*kvGap(12), false, false);
  auto* text = Gtk::make_managed<KvLabel>(message, brand::kvSans(15, {KvRole::secondary, {}, 1.5}));
  text->align(0.5f).set_line_wrap(true);
  pack_start(*text, false, false);
  if (actionLabel) {
    pack_start(*kvGap(16), false, false);
    auto* b = kvButton(*actionLabel, "outlined", std::move(action));
    b->set_halign(Gtk::ALIGN_CENTER);
    pack_start(*b, false, false);
  }
  show_all_children();
}

SkeletonList::SkeletonList(int rows) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  for (int i = 0; i < rows; ++i) {
    auto* row = Gtk::make_managed<KvCanvas>(-1, 72, [](const auto& cr, int w, int, const KvColors& p) {
      cairo_t* c = cr->cobj();
      brand_paint::setColor(c, p.raised);
      brand_paint::roundedRect(c, 16, 8, 56, 56, 12);
      // At w = 360, x is 84 and right is 344, so the three bars come out 140, 260 and 180 wide.
      const double x = 16 + 56 + 12, right = w - 16;
      brand_paint::roundedRect(c, x, 8, std::min(140.0, right - x), 16, 4);
      brand_paint::roundedRect(c, x, 8 + 16 + 8, std::max(0.0, right - x), 12, 4);
      brand_paint::roundedRect(c, x, 8 + 16 + 8 + 12 + 6, std::min(180.0, right - x), 12, 4);
      cairo_fill(c);
    });
    pack_start(*row, false, false);
  }
  set_opacity(opacity_);
  show_all_children();
  signal_map().connect([this] { sync(); });
  KvMotion::platformReduced().changed.connect(sigc::mem_fun(*this, &SkeletonList::sync));
  KvMotion::riding().changed.connect(sigc::mem_fun(*this, &SkeletonList::sync));
}

SkeletonList::~SkeletonList() {
  // Destroyed with its parent, the widget is already gone, and its ticks with it.
  if (tickId_ != 0 && gobj() != nullptr) remove_tick_callback(tickId_);
}

void SkeletonList::sync() {
  if (motion::off(*this)) {
    // Stopped where it is: the list stays still.
    if (tickId_ != 0) remove_tick_callback(tickId_);
    tickId_ = 0;
    return;
  }
  // Adding a second callback would lose the first one's id, and the pulse would jump back to its
  // start.
  if (tickId_ != 0) return;
  startUs_ = kv_clock::monotonicUs();
  tickId_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return tick(); });
}

bool SkeletonList::tick() {
  if (motion::off(*this)) {
    // Returning false removes the callback, so the id must be cleared here too; otherwise sync()
    // would take the list as still running and not restart it.
    tickId_ = 0;
    return false;
  }
  opacity_ = motion_math::skeletonAt(double(kv_clock::monotonicUs() - startUs_) / 1000.0);
  set_opacity(opacity_);
  return true;
}
