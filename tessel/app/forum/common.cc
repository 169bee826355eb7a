/*
 * Builds the small GTK pieces forum screens put in rows and waiting states, most of them managed
 * widgets that the receiving container owns. The action button settles its colour first, because
 * icon and count are both drawn in it. The waiting view and its retry share the caller's error
 * slot: an empty slot gives a spinner, a filled one gives the error view.
 */
#include "app/forum/common.h"

#include <memory>

#include "app/forum/tile_text.h"
#include "runtime/overlay.h"
#include "shared/common/common.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/page_kit.h"

namespace forum {

FActionButton::FActionButton(Opts o) : KvTap(o.onTap) {
  // A missing handler outranks `active`: such a button is tertiary even when active with its own
  // activeColor.
  ink_ = !o.onTap ? KvInk(KvRole::tertiary) : o.active ? o.activeColor.value_or(KvInk(KvRole::accent)) : KvInk(KvRole::secondary);
  get_style_context()->add_class("f-action");
  set_sensitive(bool(o.onTap));
  if (!o.tooltip.empty()) set_tooltip_text(o.tooltip);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  const std::string& glyph = o.active && !o.activeIcon.empty() ? o.activeIcon : o.icon;
  row->pack_start(*Gtk::make_managed<KvIcon>(glyph, 17, ink_), Gtk::PACK_SHRINK);
  if (o.count > 0 || o.showZero) {
    KvTabularOpts figures;
    figures.fontSize = 13;
    figures.color = ink_;
    auto* count = Gtk::make_managed<KvLabel>(_short(o.count), brand::kvTabular(figures));
    row->pack_start(*count, Gtk::PACK_SHRINK);
  }
  add(*row);
  show_all();
}

std::string FActionButton::_short(int64_t n) { return fShortCount(n); }

Gtk::Widget* FDot() {
  auto* dot = kit_bits::text("·", 13, KvRole::tertiary);
  dot->set_margin_start(4);
  dot->set_margin_end(4);
  return dot;
}

Gtk::Widget* FSection(const std::string& title, Gtk::Widget* trailing) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* head = kit_bits::text(title, 16, KvRole::ink, 600, 1);
  head->set_xalign(0);
  row->pack_start(*head, Gtk::PACK_EXPAND_WIDGET);
  if (trailing != nullptr) row->pack_end(*Gtk::manage(trailing), Gtk::PACK_SHRINK);
  row->show_all();
  return row;
}

Gtk::Widget* FPending(std::exception_ptr& error, std::function<void()> retry) {
  if (!error) return page_kit::spinner();
  // The retry keeps a reference to `error`, so the caller's slot must outlive this view. It is
  // emptied before `retry` runs, so a redraw from there gets the spinner.
  return common::videoErrorView(error, [&error, retry = std::move(retry)] {
    error = nullptr;
    retry();
  });
}

void fFocusOnceShown(Gtk::Widget& w) {
  // track_obj turns the idle call into nothing if `w` is destroyed before it runs.
  Glib::signal_idle().connect_once(sigc::track_obj(
      [&w] {
        if (w.get_mapped()) {
          w.grab_focus();
          return;
        }
        // The connection exists only after connect() returns, so the handler reaches it through
        // shared storage. It disconnects itself, leaving the focus alone on later maps.
        auto once = std::make_shared<sigc::connection>();
        *once = w.signal_map().connect([&w, once] {
          w.grab_focus();
          once->disconnect();
        });
      },
      w));
}

}  // namespace forum

namespace common {

void fToast(Gtk::Widget& context, const std::string& text) {
  overlay::Host* host = overlay::of(context);
  if (host != nullptr) host->showSnackbar(text);
}

}  // namespace common
