#include "shared/kit/message_text.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "runtime/text.h"
#include "runtime/text_scale.h"
#include "shared/kit/kv_style.h"

namespace chat {
namespace {

constexpr int kGap = 8;    // between the last character and the trailing part
constexpr int kDrop = 4;   // the trailing part sits this much lower
// U+200B then U+FFFC: the break opportunity lets the trailing part wrap to a line of its own.
const char kObject[] = "\xE2\x80\x8B\xEF\xBF\xBC";
constexpr size_t kObjectAt = 3;  // the U+FFFC's byte offset in kObject

uint16_t c16(uint8_t v) { return static_cast<uint16_t>(v * 257); }

// Attributes gathered, then handed to Pango in the order of their starts: its list
// appends those at once and walks itself for any other.
class Attrs {
 public:
  ~Attrs() {
    for (auto* a : attrs_) pango_attribute_destroy(a);
  }
  void add(PangoAttribute* a, size_t start, size_t end) {
    a->start_index = static_cast<guint>(start);
    a->end_index = static_cast<guint>(end);
    attrs_.push_back(a);
  }
  void colour(KvColor c, size_t a, size_t b, bool background = false) {
    add(background ? pango_attr_background_new(c16(c.r), c16(c.g), c16(c.b))
                   : pango_attr_foreground_new(c16(c.r), c16(c.g), c16(c.b)), a, b);
    if (c.a == 0xFF) return;
    // Pango reads alpha 0 as "unset": the faintest alpha it draws is 1.
    const auto alpha = std::max<uint16_t>(1, c16(c.a));
    add(background ? pango_attr_background_alpha_new(alpha) : pango_attr_foreground_alpha_new(alpha), a, b);
  }
  // Of those starting together the one added last wins, as in Pango's own list.
  PangoAttrList* list() {
    std::stable_sort(attrs_.begin(), attrs_.end(),
                     [](const PangoAttribute* x, const PangoAttribute* y) { return x->start_index < y->start_index; });
    PangoAttrList* list = pango_attr_list_new();
    for (auto* a : attrs_) pango_attr_list_insert(list, a);
    attrs_.clear();
    return list;
  }

 private:
  std::vector<PangoAttribute*> attrs_;
};

// Calls `emit(kind, start8, end8)` once a run of touching spans to which `kind` gives the
// same value other than 0. Pango walks the attribute list once for each glyph run, so an
// attribute a run, not one a span, keeps a text with many entities fast to lay out.
template <class Kind, class Emit>
void eachRun(const std::vector<rich_text::Span>& spans, Kind kind, Emit emit) {
  int current = 0;
  size_t from = 0, to = 0;
  for (const auto& s : spans) {
    const int k = kind(s.style);
    if (current != 0 && (k != current || s.start8 != to)) {
      emit(current, from, to);
      current = 0;
    }
    if (k != 0 && current == 0) {
      current = k;
      from = s.start8;
    }
    if (current != 0) to = s.end8;
  }
  if (current != 0) emit(current, from, to);
}

std::string families() {
  std::string out;
  for (const auto& f : brand::kvSans(14).families()) out += (out.empty() ? "" : ",") + f;
  return out;
}

}  // namespace

MessageText::MessageText(std::string text, SpanSource spans, MessageTextStyle style, TapHandler tapHandler,
                         Gtk::Widget* trailing)
    : text_(std::move(text)), spanSource_(std::move(spans)), style_(style), tapHandler_(std::move(tapHandler)) {
  // Shown text is always valid UTF-8: Pango refuses anything else.
  if (!g_utf8_validate(text_.data(), static_cast<gssize>(text_.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(text_.data(), static_cast<gssize>(text_.size()));
    text_ = valid;
    g_free(valid);
  }
  set_visible_window(false);
  set_above_child(false);
  get_style_context()->add_class("kv-message-text");
  add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  if (trailing != nullptr) {
    trailing_ = Gtk::manage(trailing);
    add(*trailing_);
  }
  layout_ = gtk_widget_create_pango_layout(GTK_WIDGET(gobj()), nullptr);
  pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  if (style_.maxLines > 0) {
    // A negative height counts lines; the last one kept ends in an ellipsis.
    pango_layout_set_height(layout_, -style_.maxLines);
    pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
  } else {
    pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_NONE);
  }
  // A press and a release close together on one span is its tap.
  signal_button_press_event().connect([this](GdkEventButton* e) {
    pressedAt_.reset();
    if (e->button == GDK_BUTTON_PRIMARY && e->type == GDK_BUTTON_PRESS) pressedAt_ = std::pair{e->x, e->y};
    return false;
  });
  signal_button_release_event().connect([this](GdkEventButton* e) {
    const auto at = std::exchange(pressedAt_, std::nullopt);
    if (!at || e->button != GDK_BUTTON_PRIMARY || std::abs(e->x - at->first) > 8 || std::abs(e->y - at->second) > 8)
      return false;
    return onTap(e->x, e->y);
  });
  signal_motion_notify_event().connect([this](GdkEventMotion* e) {
    const rich_text::Span* s = spanAt(e->x, e->y);
    if (auto w = get_window())
      w->set_cursor(s && s->tap ? Gdk::Cursor::create(get_display(), "pointer") : Glib::RefPtr<Gdk::Cursor>());
    return false;
  });
  // A new scale changes the sizes, not the spans.
  scaleConn_ = text_scale::factor().changed.connect([this] {
    applyAttributes(kv_style::paletteOf(*this), kv_style::isDark());
    queue_resize();
  });
  rebuild();
  show_all();
}

MessageText::~MessageText() {
  scaleConn_.disconnect();
  if (layout_ != nullptr) g_object_unref(layout_);
}

void MessageText::rebuild() {
  spans_ = spanSource_(revealed_);
  shown_ = trailing_ != nullptr ? text_ + kObject : text_;
  pango_layout_set_text(layout_, shown_.data(), static_cast<int>(shown_.size()));
  painted_ = nullptr;
  applyAttributes(kv_style::paletteOf(*this), kv_style::isDark());
  layoutWidth_ = -2;
}

void MessageText::trailingSize(int& w, int& h) const {
  w = h = 0;
  if (trailing_ == nullptr) return;
  int min = 0;
  trailing_->get_preferred_width(min, w);
  trailing_->get_preferred_height_for_width(w, min, h);
}

void MessageText::applyAttributes(const KvColors& p, bool dark) {
  painted_ = &p;
  paintedDark_ = dark;
  const double scale = text_scale::factor().value();
  PangoFontDescription* font = pango_font_description_from_string(families().c_str());
  pango_font_description_set_absolute_size(font, style_.size * scale * PANGO_SCALE);
  pango_layout_set_font_description(layout_, font);
  pango_font_description_free(font);

  Attrs attrs;
  const size_t all = shown_.size();
  // A multiple of the size, as the kit's labels mean line heights (not of the font's own).
  attrs.add(pango_attr_line_height_new_absolute(int(style_.size * style_.height * scale * PANGO_SCALE)), 0, all);
  attrs.add(pango_attr_font_features_new("tnum"), 0, all);
  const KvColor ink = brand::roleColor(style_.color, p);
  const KvColor link = brand::roleColor(style_.link, p);
  attrs.colour(ink, 0, all);
  using rich_text::SpanStyle;
  auto flag = [&](bool SpanStyle::*on, auto make) {
    eachRun(spans_, [on](const SpanStyle& st) { return st.*on ? 1 : 0; },
            [&](int, size_t a, size_t b) { attrs.add(make(), a, b); });
  };
  flag(&SpanStyle::bold, [] { return pango_attr_weight_new(PANGO_WEIGHT_BOLD); });
  flag(&SpanStyle::italic, [] { return pango_attr_style_new(PANGO_STYLE_ITALIC); });
  flag(&SpanStyle::underline, [] { return pango_attr_underline_new(PANGO_UNDERLINE_SINGLE); });
  flag(&SpanStyle::strike, [] { return pango_attr_strikethrough_new(TRUE); });
  flag(&SpanStyle::code, [] { return pango_attr_family_new("monospace"); });
  // A spoiler hides a link or code in it: its colours win.
  eachRun(spans_, [](const SpanStyle& st) { return st.hidden ? 2 : st.link ? 1 : 0; },
          [&](int kind, size_t a, size_t b) { attrs.colour(kind == 2 ? ink.withAlpha(0) : link, a, b); });
  const KvColor codeTint = dark ? KvColor::hex(0xFFFFFF).withAlpha(0.10) : KvColor::hex(0x000000).withAlpha(0.06);
  eachRun(spans_, [](const SpanStyle& st) { return st.hidden ? 2 : st.code ? 1 : 0; },
          [&](int kind, size_t a, size_t b) { attrs.colour(kind == 2 ? ink.withAlpha(0.35) : codeTint, a, b, true); });
  if (trailing_ != nullptr) {
    int w = 0, h = 0;
    trailingSize(w, h);
    PangoRectangle box{0, -(h - kDrop) * PANGO_SCALE, (w + kGap) * PANGO_SCALE, h * PANGO_SCALE};
    attrs.add(pango_attr_shape_new(&box, &box), text_.size() + kObjectAt, all);
  }
  PangoAttrList* list = attrs.list();
  pango_layout_set_attributes(layout_, list);
  pango_attr_list_unref(list);
  layoutWidth_ = -2;
  naturalW_ = -1;
  heights_.clear();
}

void MessageText::layoutAt(int width) const {
  if (width >= 0 && naturalW_ >= 0 && width >= naturalW_) width = -1;
  if (width == layoutWidth_) return;
  layoutWidth_ = width;
  pango_layout_set_width(layout_, width < 0 ? -1 : width * PANGO_SCALE);
}

void MessageText::get_preferred_width_vfunc(int& min, int& nat) const {
  if (naturalW_ < 0) {
    layoutAt(-1);
    pango_layout_get_pixel_size(layout_, &naturalW_, &naturalH_);
  }
  nat = naturalW_;
  min = std::min(naturalW_, 40);
}

void MessageText::get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const {
  if (naturalW_ >= 0 && width >= naturalW_) {
    min = nat = naturalH_;
    return;
  }
  for (const auto& [w, h] : heights_)
    if (w == width) {
      min = nat = h;
      return;
    }
  layoutAt(width);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout_, &w, &h);
  if (heights_.size() >= 4) heights_.erase(heights_.begin());
  heights_.emplace_back(width, h);
  min = nat = h;
}

void MessageText::get_preferred_height_vfunc(int& min, int& nat) const {
  int mw = 0, nw = 0;
  get_preferred_width_vfunc(mw, nw);
  get_preferred_height_for_width_vfunc(nw, min, nat);
}

void MessageText::on_size_allocate(Gtk::Allocation& a) {
  Gtk::EventBox::on_size_allocate(a);
  layoutAt(a.get_width());
  if (trailing_ == nullptr) return;
  PangoRectangle pos;
  pango_layout_index_to_pos(layout_, static_cast<int>(text_.size() + kObjectAt), &pos);
  int w = 0, h = 0;
  trailingSize(w, h);
  trailingBox_ = Gdk::Rectangle(PANGO_PIXELS(pos.x) + kGap, PANGO_PIXELS(pos.y + pos.height) - h, w, h);
  Gtk::Allocation child(a.get_x() + trailingBox_.get_x(), a.get_y() + trailingBox_.get_y(), w, h);
  trailing_->size_allocate(child);
}

bool MessageText::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const KvColors& p = kv_style::paletteOf(*this);
  const bool dark = kv_style::isDark();
  if (&p != painted_ || dark != paintedDark_) {
    applyAttributes(p, dark);
    layoutAt(get_allocated_width());
  }
  cr->save();
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->clip();
  cr->move_to(0, 0);
  pango_cairo_show_layout(cr->cobj(), layout_);
  cr->restore();
  if (trailing_ != nullptr) propagate_draw(*trailing_, cr);
  return true;
}

const rich_text::Span* MessageText::spanAt(double x, double y) {
  int index = 0, trailing = 0;
  if (!pango_layout_xy_to_index(layout_, int(x * PANGO_SCALE), int(y * PANGO_SCALE), &index, &trailing)) return nullptr;
  if (static_cast<size_t>(index) >= text_.size()) return nullptr;
  const size_t u16 = text::utf8ToUtf16Offset(text_, static_cast<size_t>(index));
  for (const auto& s : spans_)
    if (u16 >= s.start && u16 < s.end) return &s;
  return nullptr;
}

std::pair<double, double> MessageText::spanPoint(size_t i) {
  PangoRectangle pos;
  pango_layout_index_to_pos(layout_, static_cast<int>(spans_.at(i).start8), &pos);
  return {(pos.x + pos.width / 2.0) / PANGO_SCALE, (pos.y + pos.height / 2.0) / PANGO_SCALE};
}

bool MessageText::onTap(double x, double y) {
  const rich_text::Span* s = spanAt(x, y);
  if (s == nullptr || !s->tap) return false;
  if (s->tap->kind == rich_text::TapKind::reveal) {
    // One tap shows every spoiler of the text, for as long as it lives.
    revealed_ = true;
    rebuild();
    queue_draw();
    return true;
  }
  const rich_text::Tap tap = *s->tap;  // the handler may rebuild the row
  return tapHandler_ && tapHandler_(tap);
}

}  // namespace chat
