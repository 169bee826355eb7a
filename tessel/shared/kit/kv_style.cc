/*
 * Builds the application's GTK stylesheet from the brand palettes, text scale and brightness, and
 * supplies the widgets that wear it. applyNow is the hub: changes of brightness, scale or
 * compositing lead there, and it sets the sheet, queues redraws and then emits themeChanged.
 * Colour reaches widgets in two ways: labels and icons take a CSS role class or a fixed Pango
 * colour, while drawn widgets ask paletteOf, which looks for scope marks up the parent chain.
 * KvLabel also caches the measure of a line cut by an ellipsis. KvTap reorders GDK windows so that
 * nested controls get their own clicks.
 */
#include "shared/kit/kv_style.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/fonts.h"
#include "runtime/guarded.h"
#include "runtime/text_scale.h"
#include "runtime/theme_css.h"
#include "shared/kit/motion_math.h"

namespace kv_style {
namespace {

constexpr const char* kLedgerKey = "kv-ledger-scope";
constexpr const char* kDarkKey = "kv-dark-scope";

// The stylesheet goes in before anything is told of the change, so a themeChanged listener that
// reads styles finds the new ones. The list of toplevels belongs to the caller, so the loop frees
// each link as it advances.
void applyNow() {
  theme_css::setStylesheet(stylesheet(isDark(), text_scale::factor().value()));
  // Drawn widgets read the palette at draw time: redraw every window.
  for (GList* l = gtk_window_list_toplevels(); l != nullptr; l = g_list_delete_link(l, l))
    gtk_widget_queue_draw(GTK_WIDGET(l->data));
  themeChanged().emit();
}

// Keeps platformReduced as the inverse of GTK's animation setting. The notify signal fires only on
// later changes, hence the one direct read first. Without a default screen there are no settings,
// and the flag keeps its value.
void watchAnimations() {
  GtkSettings* s = gtk_settings_get_default();
  if (s == nullptr) return;
  auto read = [](GtkSettings* gs) {
    gboolean on = TRUE;
    g_object_get(gs, "gtk-enable-animations", &on, nullptr);
    KvMotion::platformReduced().set(!on);
  };
  read(s);
  g_signal_connect(s, "notify::gtk-enable-animations",
                   G_CALLBACK(guarded::callback<[](GtkSettings* gs, GParamSpec*, gpointer) {
                     gboolean on = TRUE;
                     g_object_get(gs, "gtk-enable-animations", &on, nullptr);
                     KvMotion::platformReduced().set(!on);
                   }>),
                   nullptr);
}

}  // namespace

sigc::signal<void()>& themeChanged() {
  static sigc::signal<void()> s;
  return s;
}

std::string stylesheet(bool dark, double scale) {
  // The two scoped sheets pass true for dark whatever the desktop's brightness. The ledger still
  // picks its palette by `dark`, while the dark scope uses the same palette both times.
  std::string css = brand::themeCss(brand_palette::of(dark), dark, scale) +
                    brand::themeCss(brand_palette::ledger(dark), true, scale, ".kv-ledger") +
                    brand::themeCss(brand_palette::of(true), true, scale, ".kv-dark");
  // A popup menu's rounded corners need a screen that composites: elsewhere they show black.
  auto screen = Gdk::Screen::get_default();
  if (screen && screen->is_composited())
    css += "window.popup { background-color: transparent; }\nmenu { border-radius: 12px; }\n";
  return css;
}

bool isDark() { return theme_css::dark().value(); }

void installTheme() {
  static bool done = false;
  // Set before the work starts, so a second call returns at once and the handlers below are
  // connected a single time.
  if (done) return;
  done = true;
  fonts::registerAppFonts();
  theme_css::dark().changed.connect(&applyNow);
  text_scale::factor().changed.connect(&applyNow);
  // Follows the connections above, so a brightness change made from here on reaches applyNow. The
  // call at the end applies the sheet even when nothing changed.
  theme_css::followDesktop();
  watchAnimations();
  // The sheet's popup rules depend on compositing, so it has to be built again when that is
  // switched on or off.
  if (auto screen = Gdk::Screen::get_default()) screen->signal_composited_changed().connect(&applyNow);
  applyNow();
}

// The walk starts at `w` itself and the nearest marked widget wins: a ledger inside a dark scope
// gives the ledger palette. A widget with both marks counts as a ledger. With no mark up to the
// top, the desktop's brightness decides.
const KvColors& paletteOf(const Gtk::Widget& w) {
  for (const GtkWidget* p = w.gobj(); p != nullptr; p = gtk_widget_get_parent(const_cast<GtkWidget*>(p)))
    if (g_object_get_data(G_OBJECT(p), kLedgerKey) != nullptr) return brand_palette::ledger(isDark());
    else if (g_object_get_data(G_OBJECT(p), kDarkKey) != nullptr) return brand_palette::of(true);
  return brand_palette::of(isDark());
}

// The class serves the CSS and the object data serves paletteOf, so both must be set, or styled
// and drawn content would disagree. Only the presence of the data counts, not its value.
void markLedger(Gtk::Widget& w) {
  g_object_set_data(G_OBJECT(w.gobj()), kLedgerKey, GINT_TO_POINTER(1));
  w.get_style_context()->add_class("kv-ledger");
}

void markDark(Gtk::Widget& w) {
  g_object_set_data(G_OBJECT(w.gobj()), kDarkKey, GINT_TO_POINTER(1));
  w.get_style_context()->add_class("kv-dark");
}

void setClass(Gtk::Widget& w, const std::string& cls, bool on) {
  auto ctx = w.get_style_context();
  if (on)
    ctx->add_class(cls);
  else
    ctx->remove_class(cls);
}

void setLocalCss(Gtk::Widget& w, const std::string& css) {
  static const char* key = "kv-local-css";
  auto* prov = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(w.gobj()), key));
  // Nothing was set before, so there is nothing to take back and no provider is made.
  if (prov == nullptr && css.empty()) return;
  if (prov == nullptr) {
    prov = gtk_css_provider_new();
    // The widget's data owns the provider and drops it with the widget. Later calls find it under
    // the key and reload it, so providers don't pile up on the style context.
    g_object_set_data_full(G_OBJECT(w.gobj()), key, prov, g_object_unref);
    // A provider added to one style context styles that widget alone, not its children. One step
    // above application priority lets it win over rules at that level.
    gtk_style_context_add_provider(gtk_widget_get_style_context(w.gobj()), GTK_STYLE_PROVIDER(prov),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  // Loading replaces the provider's earlier content, so an empty text leaves a rule without
  // declarations.
  gtk_css_provider_load_from_data(prov, ("* { " + css + " }").c_str(), -1, nullptr);
}

}  // namespace kv_style

namespace {

// The size of text that sets none: the root's body size.
constexpr double kBodySize = 15;

// Applies a colour: a role through its class (follows the theme), a fixed one through Pango.
void applyInk(Gtk::Widget& w, const KvInk& ink, std::string& roleClass, PangoAttrList* attrs) {
  // roleClass remembers what the last call added; removing it first leaves at most one role class
  // on the widget.
  if (!roleClass.empty()) w.get_style_context()->remove_class(roleClass);
  roleClass.clear();
  if (ink.role) {
    roleClass = "kv-c-" + std::string(brand::roleName(*ink.role));
    w.get_style_context()->add_class(roleClass);
  } else if (ink.color && attrs != nullptr) {
    const KvColor c = *ink.color;
    // Pango channels have 16 bits: times 257 maps 0 to 0 and 255 to 65535 exactly. The list takes
    // over the inserted attributes.
    pango_attr_list_insert(attrs, pango_attr_foreground_new(c.r * 257, c.g * 257, c.b * 257));
    if (c.a != 0xFF) pango_attr_list_insert(attrs, pango_attr_foreground_alpha_new(uint16_t(c.a * 257)));
  }
}

}  // namespace

KvLabel::KvLabel(const std::string& text, TextStyle style) : Gtk::Label(text), style_(std::move(style)) {
  set_xalign(0);
  text_scale::factor().changed.connect(sigc::mem_fun(*this, &KvLabel::restyle));
  restyle();
}

void KvLabel::setStyle(TextStyle style) {
  style_ = std::move(style);
  restyle();
}

// Builds the attribute list from nothing each time, so a size or weight missing from the new style
// doesn't linger from the old one. What was measured is dropped first, since every part of it
// depends on the style.
void KvLabel::restyle() {
  forget();
  auto ctx = get_style_context();
  if (!familyClass_.empty()) ctx->remove_class(familyClass_);
  familyClass_ = style_.cssClass();
  ctx->add_class(familyClass_);
  PangoAttrList* attrs = pango_attr_list_new();
  const double scale = text_scale::factor().value();
  // Absolute sizes are in Pango units, 1024 to the pixel: size 15 at scale 1.2 gives 18432, or 18
  // px.
  if (style_.size) pango_attr_list_insert(attrs, pango_attr_size_new_absolute(int(*style_.size * scale * PANGO_SCALE)));
  if (style_.weight) pango_attr_list_insert(attrs, pango_attr_weight_new(PangoWeight(*style_.weight)));
  // The factor form would multiply the font's own line height (about 1.45 em for the CJK
  // faces); the style means a multiple of the size, as an absolute distance between baselines.
  if (style_.height)
    pango_attr_list_insert(
        attrs, pango_attr_line_height_new_absolute(int(style_.size.value_or(kBodySize) * *style_.height * scale * PANGO_SCALE)));
  // Letter spacing is not multiplied by the text scale, unlike size and line height.
  if (style_.letterSpacing)
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(*style_.letterSpacing * PANGO_SCALE)));
  applyInk(*this, style_.color, roleClass_, attrs);
  // The label takes its own reference, so ours is released right after.
  gtk_label_set_attributes(gobj(), attrs);
  pango_attr_list_unref(attrs);
  if (!style_.shadows.empty()) {
    std::string css = "text-shadow: ";
    for (size_t i = 0; i < style_.shadows.size(); ++i) {
      const auto& s = style_.shadows[i];
      if (i) css += ", ";
      css += std::to_string(s.dx) + "px " + std::to_string(s.dy) + "px " + std::to_string(s.blur) + "px " + s.color.css();
    }
    kv_style::setLocalCss(*this, css + ";");
  }
  queue_resize();
}

// Each condition rules out a setting under which the size is more than one line plus a fixed
// extra: wrapping, a width asked in characters (negative means unset) or a turned text.
bool KvLabel::cutLine() const {
  return get_single_line_mode() && get_ellipsize() != Pango::ELLIPSIZE_NONE && !get_line_wrap() &&
         get_width_chars() < 0 && get_max_width_chars() < 0 && get_angle() == 0;
}

namespace {
// Reads the layout's list, not the label's, because markup ends up there too. The list belongs to
// the layout: callers copy it to keep it and must not unref it.
PangoAttrList* layoutAttributes(const Gtk::Label& l) {
  return pango_layout_get_attributes(gtk_label_get_layout(const_cast<GtkLabel*>(l.gobj())));
}
bool sameAttributes(PangoAttrList* a, PangoAttrList* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return pango_attr_list_equal(a, b);
}
}  // namespace

// forget() leaves the copied attribute list alone, so it is released here.
KvLabel::~KvLabel() {
  forget();
  if (calibratedAttrs_ != nullptr) pango_attr_list_unref(calibratedAttrs_);
}

// Const, with mutable fields, because the measuring vfuncs are const and call it through
// calibrate(). Each font in the cache holds a reference that must be given back before the list is
// cleared.
void KvLabel::forget() const {
  calibrated_ = false;
  sizedText_.clear();
  if (lineFont_ != nullptr) g_object_unref(std::exchange(lineFont_, nullptr));
  for (auto& [font, width] : leastByFont_) g_object_unref(font);
  leastByFont_.clear();
}

void KvLabel::lineSize(int& width, int& height) const {
  // Needs both the flag and the same text. While calibrate() runs the flag is still false, so its
  // call always measures afresh.
  if (calibrated_ && sizedText_ == gtk_label_get_text(const_cast<GtkLabel*>(gobj()))) {
    width = lineW_;
    height = lineH_;
    return;
  }
  // The label's own layout carries its attributes and the style's; a copy without a width
  // is the whole line.
  PangoLayout* copy = pango_layout_copy(gtk_label_get_layout(const_cast<GtkLabel*>(gobj())));
  // Without a width Pango neither wraps nor ellipsizes. Done on a copy, so the label's own layout
  // keeps its width.
  pango_layout_set_width(copy, -1);
  PangoRectangle logical;
  pango_layout_get_extents(copy, nullptr, &logical);
  // Rounded up so the last pixel isn't lost: 102605 units, about 100.2 px, become 101.
  width = lineW_ = PANGO_PIXELS_CEIL(logical.width);
  height = lineH_ = PANGO_PIXELS_CEIL(logical.height);
  // The ellipsis that stands for the whole text is set in the font of its first run.
  if (lineFont_ != nullptr) g_object_unref(std::exchange(lineFont_, nullptr));
  // An empty text has no runs and leaves lineFont_ null, which the width measure relies on. The
  // font is referenced because the copy that holds it is freed next.
  if (PangoLayoutLine* line = pango_layout_get_line_readonly(copy, 0); line != nullptr && line->runs != nullptr)
    lineFont_ = PANGO_FONT(g_object_ref(static_cast<PangoGlyphItem*>(line->runs->data)->item->analysis.font));
  g_object_unref(copy);
  sizedText_ = gtk_label_get_text(const_cast<GtkLabel*>(gobj()));
}

void KvLabel::calibrate() const {
  // Markup or attributes set since change the line and the ellipsis: measured again.
  PangoAttrList* attrs = layoutAttributes(*this);
  // Compares content, so a layout rebuilt with equal attributes keeps the cache.
  if (calibrated_ && sameAttributes(attrs, calibratedAttrs_)) return;
  forget();
  if (calibratedAttrs_ != nullptr) pango_attr_list_unref(calibratedAttrs_);
  // A copy, since the layout's own list may change or go away before the next comparison.
  calibratedAttrs_ = attrs != nullptr ? pango_attr_list_copy(attrs) : nullptr;
  int mn = 0, nat = 0, w = 0, h = 0;
  // The qualified call goes to the toolkit's measure; the plain name would enter the override,
  // which calls calibrate() again.
  Gtk::Label::get_preferred_width_vfunc(mn, nat);
  lineSize(w, h);
  // If the toolkit says 108 and the line is 100, the extra is 8, and a later text 60 wide gets 68
  // without asking the toolkit.
  extraW_ = nat - w;
  // Stores the minimum under the starting font before the height call below overwrites `mn`.
  if (lineFont_ != nullptr) leastByFont_.emplace_back(PANGO_FONT(g_object_ref(lineFont_)), mn);
  Gtk::Label::get_preferred_height_vfunc(mn, nat);
  extraH_ = nat - h;
  // Set last: set earlier, it could let lineSize() answer from an old measure.
  calibrated_ = true;
}

void KvLabel::get_preferred_width_vfunc(int& minimum, int& natural) const {
  if (!cutLine()) return Gtk::Label::get_preferred_width_vfunc(minimum, natural);
  calibrate();
  int w = 0, h = 0;
  lineSize(w, h);
  natural = w + extraW_;
  minimum = extraW_;  // an empty text has no ellipsis to keep
  if (lineFont_ == nullptr) return;
  // Fonts are matched by pointer. The reference held on each entry keeps its address from being
  // reused by another font.
  auto least = std::find_if(leastByFont_.begin(), leastByFont_.end(), [&](const auto& f) { return f.first == lineFont_; });
  if (least == leastByFont_.end()) {
    // The toolkit's own measure, once for each font a text starts in.
    int mn = 0, nat = 0;
    Gtk::Label::get_preferred_width_vfunc(mn, nat);
    least = leastByFont_.emplace(leastByFont_.end(), PANGO_FONT(g_object_ref(lineFont_)), mn);
  }
  // A text narrower than the ellipsis must not ask for more than its natural width: with a least
  // of 20 and a natural of 12, the minimum is 12.
  minimum = std::min(least->second, natural);
}

// calibrate() must run before lineSize(), as it clears a measure taken under other attributes. A
// single line can't shrink in height, so both values are equal.
void KvLabel::get_preferred_height_vfunc(int& minimum, int& natural) const {
  if (!cutLine()) return Gtk::Label::get_preferred_height_vfunc(minimum, natural);
  calibrate();
  int w = 0, h = 0;
  lineSize(w, h);
  minimum = natural = h + extraH_;
}

// A line that doesn't wrap has a width independent of its height, so the given height is ignored;
// the height for a width works the same way.
void KvLabel::get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const {
  if (!cutLine()) return Gtk::Label::get_preferred_width_for_height_vfunc(height, minimum, natural);
  get_preferred_width_vfunc(minimum, natural);
}

void KvLabel::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  if (!cutLine()) return Gtk::Label::get_preferred_height_for_width_vfunc(width, minimum, natural);
  get_preferred_height_vfunc(minimum, natural);
}

// A CSS change can alter the font while the attributes stay equal, which calibrate() would not
// notice.
void KvLabel::on_style_updated() {
  Gtk::Label::on_style_updated();
  forget();
}

// Ellipsis and single-line mode are two of the conditions in cutLine(), so this normally turns on
// the cached measure.
KvLabel& KvLabel::oneLine() {
  set_ellipsize(Pango::ELLIPSIZE_END);
  set_lines(1);
  set_single_line_mode(true);
  return *this;
}

// Wrapping makes cutLine() false, so the toolkit measures these labels. GTK heeds the line limit
// only when a label both wraps and ellipsizes.
KvLabel& KvLabel::lines(int n) {
  set_line_wrap(true);
  set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  set_ellipsize(Pango::ELLIPSIZE_END);
  set_lines(n);
  return *this;
}

// xalign places the text block as a whole; justification centres the lines of a wrapped text
// within it. Other values of `x` leave the justification as it was.
KvLabel& KvLabel::align(float x) {
  set_xalign(x);
  if (x == 0.5f) set_justify(Gtk::JUSTIFY_CENTER);
  return *this;
}

KvIcon::KvIcon(const std::string& name, double size, KvInk color, bool outlined) : Gtk::Label(name), size_(size) {
  get_style_context()->add_class(outlined ? "kv-icon-outlined" : "kv-icon");
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_size_new_absolute(int(size * PANGO_SCALE)));
  gtk_label_set_attributes(gobj(), attrs);
  pango_attr_list_unref(attrs);
  // The fixed request reserves the icon's square, with a fractional size cut to whole pixels.
  set_size_request(int(size), int(size));
  // Comes after the size attribute is set, because setColor() starts from a copy of the label's
  // current list.
  setColor(color);
}

void KvIcon::setColor(KvInk color) {
  PangoAttrList* attrs = pango_attr_list_copy(gtk_label_get_attributes(gobj()));
  applyInk(*this, color, roleClass_, attrs);
  gtk_label_set_attributes(gobj(), attrs);
  pango_attr_list_unref(attrs);
}

KvTap::KvTap(std::function<void()> onTap) {
  get_style_context()->add_class("kv-tap");
  set_relief(Gtk::RELIEF_NONE);
  set_focus_on_click(false);
  setOnTap(std::move(onTap));
  // Connected once and reads onTap_ at click time, so setOnTap() can swap the action without
  // touching the signal.
  signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
}

// The base call comes first, as it shows the button's event window. GDK can restack only siblings,
// so the search covers the children of that window's parent.
void KvTap::on_map() {
  Gtk::Button::on_map();
  GdkWindow* own = gtk_button_get_event_window(gobj());
  GdkWindow* parent = own != nullptr ? gdk_window_get_parent(own) : nullptr;
  if (parent == nullptr) return;
  // Only windows that take presses themselves go above: one that does not would hand its
  // clicks to the windows around it, past this tap. Topmost first, each right above this
  // one, so the controls keep their order among themselves.
  std::vector<GdkWindow*> controls;
  // The list is GDK's own and restacking reorders it, so the windows are gathered first and moved
  // after the walk.
  for (GList* l = gdk_window_peek_children(parent); l != nullptr; l = l->next) {
    auto* w = GDK_WINDOW(l->data);
    if (w == own || !gdk_window_is_visible(w)) continue;
    if ((gdk_window_get_events(w) & (GDK_BUTTON_PRESS_MASK | GDK_TOUCH_MASK)) == 0) continue;
    gpointer owner = nullptr;
    gdk_window_get_user_data(w, &owner);
    // Keeps windows of widgets inside this button; others that share the parent window stay where
    // they are.
    if (owner == nullptr || !gtk_widget_is_ancestor(GTK_WIDGET(owner), GTK_WIDGET(gobj()))) continue;
    // A tap area inside without an action of its own (a chip as a label) is part of this one.
    auto* inner = dynamic_cast<KvTap*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(owner)));
    if (inner == nullptr || inner->tappable()) controls.push_back(w);
  }
  // With A above B, A goes right above this window and then B slips in between, giving A, B, own
  // from the top.
  for (GdkWindow* w : controls) gdk_window_restack(w, own, TRUE);
}

void KvTap::setOnTap(std::function<void()> onTap) {
  const bool was = bool(onTap_);
  onTap_ = std::move(onTap);
  // An area without an action stays sensitive, so controls inside it still work; only the class
  // shows it as inert.
  set_sensitive(true);
  kv_style::setClass(*this, "kv-inert", !onTap_);
  // An action given after the area showed: above a tap area around it, as it would have been.
  if (!onTap_ || was || !get_mapped()) return;
  GdkWindow* own = gtk_button_get_event_window(gobj());
  // Looks no further than the nearest tap area around this one, and restacks only if both event
  // windows share a parent.
  for (Gtk::Widget* p = get_parent(); p != nullptr && own != nullptr; p = p->get_parent())
    if (auto* outer = dynamic_cast<KvTap*>(p)) {
      GdkWindow* theirs = gtk_button_get_event_window(outer->gobj());
      if (theirs != nullptr && gdk_window_get_parent(theirs) == gdk_window_get_parent(own))
        gdk_window_restack(own, theirs, TRUE);
      return;
    }
}

// Doesn't call the base handler, which would paint the box's own background and frame. Returning
// false lets other draw handlers run.
bool KvPlacingBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  for (auto* c : get_children()) propagate_draw(*c, cr);
  return false;
}

KvCanvas::KvCanvas(int w, int h, Paint paint) : paint_(std::move(paint)) { set_size_request(w, h); }

void KvCanvas::setPaint(Paint paint) {
  paint_ = std::move(paint);
  queue_draw();
}

bool KvCanvas::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The palette is looked up on every draw, so a theme change needs only a redraw. The painter
  // must not keep the size from an earlier call.
  if (paint_) paint_(cr, get_allocated_width(), get_allocated_height(), kv_style::paletteOf(*this));
  return true;
}

void kvClear(Gtk::Container& c) {
  // get_children() returns a separate vector, so deleting a widget, which also takes it out of the
  // container, doesn't disturb the loop. Pointers held elsewhere to these children dangle
  // afterwards.
  for (auto* w : c.get_children()) delete w;
}

// The other axis gets -1, meaning no request. The widget is managed, so the container it is added
// to owns it.
Gtk::Widget* kvGap(int px, bool vertical) {
  auto* g = Gtk::make_managed<Gtk::Box>();
  g->set_size_request(vertical ? -1 : px, vertical ? px : -1);
  return g;
}

Gtk::Widget* kvDivider(bool horizontal) {
  auto* d = Gtk::make_managed<Gtk::Box>();
  d->get_style_context()->add_class("kv-divider");
  d->set_size_request(horizontal ? -1 : 1, horizontal ? 1 : -1);
  return d;
}

// `selected` changes before the callbacks, so restyle can compare against the new value. Indexes
// outside the list are skipped: from -1 to 3 of 5, only entry 3 is restyled.
void kvReselect(int& selected, int i, size_t count, const std::function<void(size_t)>& restyle) {
  if (i == selected) return;
  const int before = selected;
  selected = i;
  for (int t : {before, i})
    if (t >= 0 && size_t(t) < count) restyle(size_t(t));
}

Gtk::Button* kvButton(const std::string& label, const std::string& kind, std::function<void()> onTap) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  b->get_style_context()->add_class("kv-" + kind);
  b->set_focus_on_click(false);
  // An empty function is not connected, since calling it on a click would throw.
  if (onTap) b->signal_clicked().connect(std::move(onTap));
  return b;
}
