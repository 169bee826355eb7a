#include "app/chat/ui/entity_text_view.h"

#include "runtime/text.h"
#include "shared/kit/kv_style.h"

namespace chat {

namespace {

Gdk::RGBA rgbaOf(KvColor c) {
  Gdk::RGBA out;
  out.set_rgba(c.red(), c.green(), c.blue(), c.alpha());
  return out;
}

}  // namespace

EntityTextView::EntityTextView(EntityTextController& controller) : controller_(controller) {
  set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  set_accepts_tab(false);
  makeTags();
  auto buffer = get_buffer();
  changed_ = buffer->signal_changed().connect([this] { fromBuffer(); });
  cursor_ = buffer->property_cursor_position().signal_changed().connect([this] { fromBuffer(); });
  buffer->signal_mark_set().connect([this](const Gtk::TextIter&, const Glib::RefPtr<Gtk::TextMark>& mark) {
    if (mark && mark->get_name() == "selection_bound") fromBuffer();
  });
  fromController_ = controller_.changed.connect([this] { toBuffer(); });
  // gtkmm 3 wraps no "preedit-changed"; GTK keeps the composition outside the buffer.
  g_signal_connect(gobj(), "preedit-changed", G_CALLBACK(+[](GtkTextView*, gchar* preedit, gpointer self) {
                     auto* view = static_cast<EntityTextView*>(self);
                     if (view->onPreedit) view->onPreedit(preedit != nullptr && *preedit != '\0');
                   }),
                   this);
  kv_style::themeChanged().connect(sigc::track_obj([this] { makeTags(), paintTags(); }, *this));
  toBuffer();
}

EntityTextView::~EntityTextView() {
  changed_.disconnect();
  cursor_.disconnect();
  fromController_.disconnect();
}

void EntityTextView::makeTags() {
  auto table = get_buffer()->get_tag_table();
  auto make = [&](Glib::RefPtr<Gtk::TextTag>& tag, const char* name) {
    if (!tag) {
      tag = Gtk::TextTag::create(name);
      table->add(tag);
    }
  };
  make(bold_, "kv-bold");
  make(italic_, "kv-italic");
  make(underline_, "kv-underline");
  make(strike_, "kv-strike");
  make(mono_, "kv-mono");
  make(spoiler_, "kv-spoiler");
  make(primary_, "kv-primary");
  bold_->property_weight() = 700;
  italic_->property_style() = Pango::STYLE_ITALIC;
  underline_->property_underline() = Pango::UNDERLINE_SINGLE;
  strike_->property_strikethrough() = true;
  mono_->property_family() = "monospace";
  const KvColors& p = kv_style::paletteOf(*this);
  spoiler_->property_background_rgba() = rgbaOf(p.accent.withAlpha(0.18));
  primary_->property_foreground_rgba() = rgbaOf(p.accent);
}

Gtk::TextIter EntityTextView::iterAt(int64_t u16) {
  // The buffer counts characters: a surrogate pair of the controller's text is one.
  const std::u16string& t = controller_.text();
  const size_t end = std::min(size_t(std::max<int64_t>(u16, 0)), t.size());
  int chars = 0;
  for (size_t i = 0; i < end; ++i) chars += !(t[i] >= 0xDC00 && t[i] <= 0xDFFF);
  return get_buffer()->get_iter_at_offset(chars);
}

void EntityTextView::fromBuffer() {
  if (syncing_) return;
  auto buffer = get_buffer();
  const std::string all = buffer->get_text(true);
  Gtk::TextIter insert = buffer->get_iter_at_mark(buffer->get_insert());
  Gtk::TextIter bound = buffer->get_iter_at_mark(buffer->get_selection_bound());
  auto unitsAt = [&](const Gtk::TextIter& it) {
    const std::string head = buffer->get_text(buffer->begin(), it, true);
    return int64_t(text::utf16Length(head));
  };
  EditValue v;
  v.text = text::toUtf16(all);
  v.selBase = unitsAt(bound);
  v.selExtent = unitsAt(insert);
  const EditValue& now = controller_.value();
  if (v.text == now.text && v.selBase == now.selBase && v.selExtent == now.selExtent) return;
  // Where the edit landed, as the controller finds it: the buffer moved its tags with the
  // text, so only the replaced stretch can be styled wrongly.
  const std::u16string& old = now.text;
  const bool edited = v.text != old;
  const size_t shorter = std::min(old.size(), v.text.size());
  size_t p = 0;
  while (p < shorter && old[p] == v.text[p]) ++p;
  size_t suffix = 0;
  while (suffix < shorter - p && old[old.size() - 1 - suffix] == v.text[v.text.size() - 1 - suffix]) ++suffix;
  const int64_t newEnd = int64_t(v.text.size() - suffix);
  syncing_ = true;
  controller_.setValue(std::move(v));
  syncing_ = false;
  if (edited) paintTags(int64_t(p), newEnd);
}

void EntityTextView::toBuffer() {
  if (syncing_) return;
  syncing_ = true;
  auto buffer = get_buffer();
  const EditValue& v = controller_.value();
  const std::string want = text::toUtf8(v.text);
  if (buffer->get_text(true) != want) buffer->set_text(want);
  const int64_t len = int64_t(v.text.size());
  const int64_t base = v.selBase < 0 ? len : std::min(v.selBase, len);
  const int64_t extent = v.selExtent < 0 ? len : std::min(v.selExtent, len);
  buffer->select_range(iterAt(extent), iterAt(base));
  syncing_ = false;
  paintTags();
}

void EntityTextView::paintTags(int64_t from, int64_t to) {
  auto buffer = get_buffer();
  const int64_t len = int64_t(controller_.text().size());
  if (to < 0) to = len;
  if (from >= to) return;
  const Gtk::TextIter start = iterAt(from), end = iterAt(to);
  for (const auto& tag : {bold_, italic_, underline_, strike_, mono_, spoiler_, primary_}) {
    buffer->remove_tag(tag, start, end);
  }
  for (const auto& seg : controller_.segments()) {
    const int64_t a = std::max(seg.start, from), b = std::min(seg.end, to);
    if (a >= b) continue;
    const auto& st = seg.style;
    if (!st.bold && !st.italic && st.decoration == entity_controller::Decoration::none && !st.monospace &&
        !st.spoiler && !st.primary) {
      continue;
    }
    const Gtk::TextIter ia = iterAt(a), ib = iterAt(b);
    if (st.bold) buffer->apply_tag(bold_, ia, ib);
    if (st.italic) buffer->apply_tag(italic_, ia, ib);
    if (st.decoration == entity_controller::Decoration::underline) buffer->apply_tag(underline_, ia, ib);
    if (st.decoration == entity_controller::Decoration::strike) buffer->apply_tag(strike_, ia, ib);
    if (st.monospace) buffer->apply_tag(mono_, ia, ib);
    if (st.spoiler) buffer->apply_tag(spoiler_, ia, ib);
    if (st.primary) buffer->apply_tag(primary_, ia, ib);
  }
}

}  // namespace chat
