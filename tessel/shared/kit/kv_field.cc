/*
 * Extends a GTK entry so that inserted text is cut to a limit before the entry stores it, and a
 * count is painted over the entry's own drawing. setLimit stores the two settings that the insert
 * and draw handlers read. With the limit at 0, inserts pass straight to the base class and no
 * counter shows.
 */
#include "shared/kit/kv_field.h"

#include <gtkmm/cssprovider.h>

#include <algorithm>

#include "runtime/text.h"
#include "shared/kit/kv_style.h"

namespace {

// Room at the end of a counted field, so typed text never runs under the counter.
Glib::RefPtr<Gtk::CssProvider> countedCss() {
  static Glib::RefPtr<Gtk::CssProvider> css = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data("entry.kv-counted { padding-right: 64px; }");
    return p;
  }();
  return css;
}

}  // namespace

KvField::KvField(const std::string& hint, bool dense) {
  get_style_context()->add_class("kv-field");
  kv_style::setClass(*this, "kv-dense", dense);
  set_placeholder_text(hint);
}

void KvField::setLimit(size_t maxChars, bool counter) {
  limit_ = maxChars;
  // A limit of 0 turns the counter off even when it is asked for, so a text like "3/0" is not
  // drawn.
  counter_ = counter && maxChars > 0;
  if (counter_) {
    get_style_context()->add_provider(countedCss(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    get_style_context()->add_class("kv-counted");
  } else {
    get_style_context()->remove_class("kv-counted");
  }
  queue_draw();
}

std::string KvField::counterText() const {
  return std::to_string(text::graphemeLength(get_text().raw())) + "/" + std::to_string(limit_);
}

void KvField::on_insert_text(const Glib::ustring& text, int* position) {
  if (limit_ == 0) return Gtk::Entry::on_insert_text(text, position);
  // The text on both sides of the cursor goes into the count, since typed characters can join
  // their neighbours: a combining mark after "e" adds no new cluster. A negative position means
  // the end, and one past the end is pulled back to it.
  const Glib::ustring now = get_text();
  const auto at = *position < 0 ? now.size() : std::min<Glib::ustring::size_type>(*position, now.size());
  const std::string fit = text::fitClusters(now.substr(0, at).raw(), text.raw(), now.substr(at).raw(), limit_);
  if (fit.empty()) {
    error_bell();
    return;
  }
  Gtk::Entry::on_insert_text(Glib::ustring(fit), position);
  if (counter_) queue_draw();
}

bool KvField::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const bool done = Gtk::Entry::on_draw(cr);
  if (!counter_) return done;
  auto layout = create_pango_layout(counterText());
  Pango::FontDescription font = get_pango_context()->get_font_description();
  font.set_absolute_size(12 * PANGO_SCALE);
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  const Gdk::RGBA ink = get_style_context()->get_color(get_state_flags());
  cr->set_source_rgba(ink.get_red(), ink.get_green(), ink.get_blue(), 0.5);
  cr->move_to(get_allocated_width() - 12 - w, (get_allocated_height() - h) / 2.0);
  layout->show_in_cairo_context(cr);
  return done;
}
