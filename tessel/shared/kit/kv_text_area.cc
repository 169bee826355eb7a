/*
 * Stacks a text view, a floating hint and an optional counter in one overlay inside a frame. Two
 * buffer signals drive it: the insert handler cuts incoming text to the limit before it lands, and
 * the change handler then updates hint and counter and emits `changed`. Text set from code goes
 * through the same buffer, so it meets the same limit.
 */
#include "shared/kit/kv_text_area.h"

#include "runtime/text.h"

KvTextArea::KvTextArea(const std::string& hint, KvTextAreaOpts o) : o_(o) {
  get_style_context()->add_class("kv-text-area");
  view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view_.set_accepts_tab(false);
  view_.set_left_margin(10);
  view_.set_right_margin(10);
  view_.set_top_margin(8);
  view_.set_bottom_margin(o_.counter ? 22 : 8);
  const int pad = o_.counter ? 30 : 16;
  // `pad` is the sum of the top and bottom margins (8 + 8, or 8 + 22 with a counter), so 3 lines
  // without a counter ask for 3 * 22 + 16 = 82 px. Change the margins and `pad` together.
  if (o_.maxLines <= o_.lines) view_.set_size_request(-1, o_.lines * 22 + pad);
  hint_.set_text(hint);
  hint_.set_xalign(0);
  hint_.set_yalign(0);
  hint_.set_line_wrap(true);
  hint_.set_margin_start(12);
  hint_.set_margin_top(8);
  hint_.set_halign(Gtk::ALIGN_START);
  hint_.set_valign(Gtk::ALIGN_START);
  hint_.get_style_context()->add_class("kv-c-secondary");
  if (o_.maxLines > o_.lines) {
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.set_propagate_natural_height(true);
    scroller_.set_min_content_height(o_.lines * 22 + pad);
    scroller_.set_max_content_height(o_.maxLines * 22 + pad);
    scroller_.add(view_);
    overlay_.add(scroller_);
  } else {
    overlay_.add(view_);
  }
  overlay_.add_overlay(hint_);
  overlay_.set_overlay_pass_through(hint_, true);
  // Keeps a parent's show_all() from laying the hint over existing text; onChanged() alone decides
  // whether it shows.
  hint_.set_no_show_all(true);
  hint_.show();
  if (o_.counter && o_.maxChars > 0) {
    counter_.set_halign(Gtk::ALIGN_END);
    counter_.set_valign(Gtk::ALIGN_END);
    counter_.set_margin_end(10);
    counter_.set_margin_bottom(6);
    counter_.get_style_context()->add_class("kv-c-secondary");
    counter_.get_style_context()->add_class("kv-text-area-counter");
    overlay_.add_overlay(counter_);
    overlay_.set_overlay_pass_through(counter_, true);
  }
  add(overlay_);
  // Before the default handler, so what goes in is already cut to the limit.
  view_.get_buffer()->signal_insert().connect(
      [this](const Gtk::TextBuffer::iterator& pos, const Glib::ustring& text, int bytes) {
        onInsert(const_cast<Gtk::TextBuffer::iterator&>(pos), text, bytes);
      },
      false);
  view_.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &KvTextArea::onChanged));
  // Sets the first hint and counter state; nobody can be connected to `changed` yet.
  onChanged();
}

std::string KvTextArea::text() const { return view_.get_buffer()->get_text().raw(); }

// GTK replaces text by deleting and then inserting, so swapping one non-empty text for another
// emits `changed` twice, first with an empty string.
void KvTextArea::setText(const std::string& text) { view_.get_buffer()->set_text(text); }

void KvTextArea::setHint(const std::string& hint) { hint_.set_text(hint); }

void KvTextArea::onInsert(Gtk::TextBuffer::iterator& pos, const Glib::ustring& text, int) {
  // The insert further down emits this same signal again; `inserting_` lets that nested call
  // through to the default handler.
  if (o_.maxChars == 0 || inserting_) return;
  auto buffer = view_.get_buffer();
  const std::string before = buffer->get_text(buffer->begin(), pos).raw();
  const std::string after = buffer->get_text(pos, buffer->end()).raw();
  const std::string fit = text::fitClusters(before, text.raw(), after, o_.maxChars);
  if (fit.size() == text.bytes()) return;
  // The default handler would insert all of it: stop it and put in what fits instead.
  g_signal_stop_emission_by_name(buffer->gobj(), "insert-text");
  if (fit.empty()) {
    view_.error_bell();
    return;
  }
  inserting_ = true;
  // Inserting invalidates iterators, so the new position is written back through `pos` for whoever
  // emitted the signal.
  pos = buffer->insert(pos, fit);
  inserting_ = false;
}

void KvTextArea::onChanged() {
  const std::string t = text();
  hint_.set_visible(t.empty());
  if (o_.counter && o_.maxChars > 0)
    counter_.set_text(std::to_string(text::graphemeLength(t)) + "/" + std::to_string(o_.maxChars));
  changed.emit(t);
}
