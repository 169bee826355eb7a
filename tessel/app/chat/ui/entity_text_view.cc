#include "app/chat/ui/entity_text_view.h"

#include <array>
#include <optional>

#include "runtime/text.h"
#include "shared/kit/kv_style.h"
#include "runtime/guarded.h"

namespace chat {

namespace {

Gdk::RGBA rgbaOf(KvColor c) {
  Gdk::RGBA out;
  out.set_rgba(c.red(), c.green(), c.blue(), c.alpha());
  return out;
}

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The buffer counts characters, the controller UTF-16 units: a surrogate pair is one character.
int charsIn(const std::u16string& t, size_t units) {
  int chars = 0;
  for (size_t i = 0; i < std::min(units, t.size()); ++i) chars += !isLowSurrogate(t[i]);
  return chars;
}

// Where `now` differs from `old`: the common prefix [0, p) and suffix, neither splitting
// a surrogate pair.
struct TextEdit {
  size_t p = 0, oldEnd = 0, newEnd = 0;
};

TextEdit diffOf(const std::u16string& old, const std::u16string& now) {
  const size_t shorter = std::min(old.size(), now.size());
  size_t p = 0;
  while (p < shorter && old[p] == now[p]) ++p;
  size_t suffix = 0;
  while (suffix < shorter - p && old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix]) ++suffix;
  if (p > 0 && ((p < old.size() && isLowSurrogate(old[p])) || (p < now.size() && isLowSurrogate(now[p])))) --p;
  if (suffix > 0 && isLowSurrogate(old[old.size() - suffix])) --suffix;
  return {p, old.size() - suffix, now.size() - suffix};
}

// The stretch of `now` to restyle after the edit. The diff puts an insertion or a deletion
// as late as the texts allow; inside a run of repeats the buffer may have made it
// earlier, moving its tags along: back to there.
std::pair<int64_t, int64_t> restyledBy(const TextEdit& e, const std::u16string& old, const std::u16string& now) {
  int64_t from = int64_t(e.p);
  const int64_t oldEnd = int64_t(e.oldEnd), newEnd = int64_t(e.newEnd);
  if ((oldEnd == from) != (newEnd == from)) {
    const std::u16string& longer = newEnd > from ? now : old;
    const int64_t by = std::max(newEnd, oldEnd) - from;
    while (from > 0 && longer[size_t(from - 1)] == longer[size_t(from - 1 + by)]) --from;
  }
  return {from, std::max(newEnd, int64_t(e.p))};
}

int64_t unitsIn(const std::u16string& t, int chars) {
  size_t i = 0;
  for (; i < t.size() && chars > 0; ++i) {
    if (i + 1 < t.size() && isLowSurrogate(t[i + 1])) ++i;
    --chars;
  }
  return int64_t(i);
}

}  // namespace

EntityTextView::EntityTextView(EntityTextController& controller) : controller_(controller) {
  set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  set_accepts_tab(false);
  makeTags();
  auto buffer = get_buffer();
  changed_ = buffer->signal_changed().connect([this] { fromBuffer(); });
  cursor_ = buffer->property_cursor_position().signal_changed().connect([this] { fromSelection(); });
  buffer->signal_mark_set().connect([this](const Gtk::TextIter&, const Glib::RefPtr<Gtk::TextMark>& mark) {
    if (mark && mark->get_name() == "selection_bound") fromSelection();
  });
  fromController_ = controller_.changed.connect([this] { toBuffer(); });
  // gtkmm 3 wraps no "preedit-changed"; GTK keeps the composition outside the buffer.
  g_signal_connect(gobj(), "preedit-changed",
                   G_CALLBACK(guarded::callback<[](GtkTextView*, gchar* preedit, gpointer self) {
                     auto* view = static_cast<EntityTextView*>(self);
                     if (view->onPreedit) view->onPreedit(preedit != nullptr && *preedit != '\0');
                   }>),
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
  return get_buffer()->get_iter_at_offset(charsIn(controller_.text(), size_t(std::max<int64_t>(u16, 0))));
}

void EntityTextView::fromBuffer() {
  if (syncing_) return;
  auto buffer = get_buffer();
  EditValue v;
  const std::string all = buffer->get_text(true);
  v.text = text::toUtf16(all);
  v.selBase = unitsIn(v.text, buffer->get_iter_at_mark(buffer->get_selection_bound()).get_offset());
  v.selExtent = unitsIn(v.text, buffer->get_iter_at_mark(buffer->get_insert()).get_offset());
  const EditValue& now = controller_.value();
  if (v.text == now.text && v.selBase == now.selBase && v.selExtent == now.selExtent) return;
  // Where the edit landed, as the controller finds it: the buffer moved its tags with the
  // text, so only the replaced stretch can be styled wrongly.
  const bool edited = v.text != now.text;
  const auto [from, to] = restyledBy(diffOf(now.text, v.text), now.text, v.text);
  syncing_ = true;
  controller_.setValue(std::move(v));
  syncing_ = false;
  if (edited) paintTags(from, to);
}

void EntityTextView::fromSelection() {
  if (syncing_) return;
  auto buffer = get_buffer();
  const EditValue& now = controller_.value();
  // A text change reaches "changed" before the marks' signals: here only the marks moved,
  // over the controller's text, and the text need not be read back.
  if (buffer->get_char_count() != charsIn(now.text, now.text.size())) return fromBuffer();
  const int64_t base = unitsIn(now.text, buffer->get_iter_at_mark(buffer->get_selection_bound()).get_offset());
  const int64_t extent = unitsIn(now.text, buffer->get_iter_at_mark(buffer->get_insert()).get_offset());
  if (base == now.selBase && extent == now.selExtent) return;
  EditValue v{now.text};
  v.selBase = base;
  v.selExtent = extent;
  syncing_ = true;
  controller_.setValue(std::move(v));
  syncing_ = false;
}

void EntityTextView::toBuffer() {
  if (syncing_) return;
  syncing_ = true;
  auto buffer = get_buffer();
  const EditValue& v = controller_.value();
  const std::string shownUtf8 = buffer->get_text(true);
  const std::u16string shown = text::toUtf16(shownUtf8);
  std::optional<std::pair<int64_t, int64_t>> restyle;
  if (shown != v.text) {
    // Only the changed stretch goes into the buffer (an emoji from the panel, a picked
    // mention): the rest keeps its tags and the view relays out no more than typing would.
    const TextEdit e = diffOf(shown, v.text);
    const Gtk::TextIter a = buffer->get_iter_at_offset(charsIn(shown, e.p));
    const Gtk::TextIter b = buffer->get_iter_at_offset(charsIn(shown, e.oldEnd));
    const Gtk::TextIter at = buffer->erase(a, b);
    buffer->insert(at, text::toUtf8(std::u16string_view(v.text).substr(e.p, e.newEnd - e.p)));
    restyle = restyledBy(e, shown, v.text);
  }
  const int64_t len = int64_t(v.text.size());
  const int64_t base = v.selBase < 0 ? len : std::min(v.selBase, len);
  const int64_t extent = v.selExtent < 0 ? len : std::min(v.selExtent, len);
  buffer->select_range(iterAt(extent), iterAt(base));
  syncing_ = false;
  // Entities set, toggled or added: all of it is drawn again; else only the edit's stretch.
  if (controller_.stylesRevision() != paintedRevision_) {
    paintedRevision_ = controller_.stylesRevision();
    paintTags();
  } else if (restyle) {
    paintTags(restyle->first, restyle->second);
  }
}

void EntityTextView::paintTags(int64_t from, int64_t to) {
  auto buffer = get_buffer();
  const int64_t len = int64_t(controller_.text().size());
  if (to < 0) to = len;
  if (from >= to) return;
  const std::array<Glib::RefPtr<Gtk::TextTag>, 7> tags{bold_, italic_, underline_, strike_, mono_, spoiler_, primary_};
  auto wantedOf = [](const entity_controller::SegmentStyle& st) {
    return std::array<bool, 7>{st.bold,
                               st.italic,
                               st.decoration == entity_controller::Decoration::underline,
                               st.decoration == entity_controller::Decoration::strike,
                               st.monospace,
                               st.spoiler,
                               st.primary};
  };
  // Which of the tags lie on all of [a, b), or nothing when some toggles inside it.
  auto tagsOver = [&](const Gtk::TextIter& a, const Gtk::TextIter& b) -> std::optional<std::array<bool, 7>> {
    Gtk::TextIter next = a;
    if (next.forward_to_tag_toggle(Glib::RefPtr<Gtk::TextTag>()) && next < b) return std::nullopt;
    std::array<bool, 7> on{};
    for (const auto& t : a.get_tags()) {
      for (size_t k = 0; k < tags.size(); ++k) on[k] = on[k] || t == tags[k];
    }
    return on;
  };
  auto segs = controller_.segments(from, to);
  if (segs.empty()) segs.push_back({from, to, {}});  // no entities: nothing stays styled
  const bool whole = from == 0 && to == len;
  if (whole) {
    // The controller's own change (a load, a toggle): everything is drawn again.
    const Gtk::TextIter start = iterAt(from), end = iterAt(to);
    for (const auto& tag : tags) buffer->remove_tag(tag, start, end);
  }
  for (const auto& seg : segs) {
    const std::array<bool, 7> wanted = wantedOf(seg.style);
    const Gtk::TextIter ia = iterAt(seg.start), ib = iterAt(seg.end);
    if (whole) {
      for (size_t k = 0; k < tags.size(); ++k) {
        if (wanted[k]) buffer->apply_tag(tags[k], ia, ib);
      }
      continue;
    }
    // A keystroke: the typed text mostly took its neighbours' tags already; each tag
    // change is tree work, signals and an invalidation, so only a stretch drawn wrongly is touched.
    if (tagsOver(ia, ib) == wanted) continue;
    for (size_t k = 0; k < tags.size(); ++k) {
      if (wanted[k]) buffer->apply_tag(tags[k], ia, ib);
      else buffer->remove_tag(tags[k], ia, ib);
    }
  }
}

}  // namespace chat
