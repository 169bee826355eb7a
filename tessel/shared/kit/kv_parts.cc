/*
 * Builds the kit's composite widgets, from cards and dialogs to pictures, sheets, fee rows and
 * switches. Constructors assemble managed children and style classes, and setters then update
 * members and restyle or redraw. Pictures take the longest path: load looks in the cache or starts
 * fetch, and on_draw paints either the scaled pixbuf or a placeholder shared between widgets. Fee
 * rows measure and allocate through the same place call, so the height they ask for matches where
 * the labels land. Refreshes and fetches run past the call that starts them, so they check a guard
 * from life_ before touching the widget again.
 */
#include "shared/kit/kv_parts.h"

#include <cmath>
#include <initializer_list>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "shared/kit/brand_art.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_widgets.h"
#include "shared/kit/motion.h"

namespace {

// Managed, like the other children made here: the container it is packed into owns it, so a caller
// must pack it somewhere.
Gtk::Box* column(int spacing = 0) { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing); }

// Left and right are set as start and end, so they trade sides in a right-to-left layout.
void margins(Gtk::Widget& w, int l, int t, int r, int b) {
  w.set_margin_start(l);
  w.set_margin_top(t);
  w.set_margin_end(r);
  w.set_margin_bottom(b);
}

// Wraps `child` in a tap area when there is an action, else returns it as is; buttons
// inside the area take their own clicks.
Gtk::Widget& tappable(Gtk::Widget& child, std::function<void()> onTap) {
  if (!onTap) return child;
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  tap->add(child);
  return *tap;
}

// The centred column shared by the empty and error states.
Gtk::Box* stateColumn(Gtk::Box& self, Gtk::Widget& picture, int gap, KvLabel& message) {
  // Callers pack their button after this returns, which puts it below the picture, the gap and the
  // message.
  self.set_orientation(Gtk::ORIENTATION_VERTICAL);
  self.set_halign(Gtk::ALIGN_CENTER);
  self.set_valign(Gtk::ALIGN_CENTER);
  self.property_margin() = 32;
  picture.set_halign(Gtk::ALIGN_CENTER);
  self.pack_start(*Gtk::make_managed<PopIn>(picture), false, false);
  self.pack_start(*kvGap(gap), false, false);
  message.align(0.5f).set_line_wrap(true);
  self.pack_start(message, false, false);
  return &self;
}

}  // namespace

KvCard::KvCard(Gtk::Widget& child, std::function<void()> onTap, int padding) {
  get_style_context()->add_class("kv-card");
  // The padding is a margin on the child, inside the tap area that may wrap it, so a press on the
  // padding counts as a press on the card.
  margins(child, padding, padding, padding, padding);
  pack_start(tappable(child, std::move(onTap)), true, true);
  show_all_children();
}

// The base class is built before o_, so onTap is copied out of o before the rest of o is moved
// away.
KvChip::KvChip(const std::string& label, KvChipOpts o) : KvTap(o.onTap), o_(std::move(o)) {
  get_style_context()->add_class("kv-chip");
  label_ = Gtk::make_managed<KvLabel>(label, brand::kvSans(12.5));
  label_->set_xalign(0.5f);
  add(*label_);
  restyle();
  show_all_children();
}

void KvChip::setSelected(bool selected) {
  o_.selected = selected;
  restyle();
}

// Works out the whole look from o_, so it can run after any change. The first match gives the ink:
// selected, then outlineColor, then textColor, then the theme's ink. The weight is 400 only when
// textColor decides; a plain chip, an outlined one and a selected one get 500.
void KvChip::restyle() {
  kv_style::setClass(*this, "kv-selected", o_.selected);
  kv_style::setClass(*this, "kv-dense", o_.dense);
  const double size = o_.dense ? 11 : 12.5;
  const bool regular = !o_.selected && !o_.outlineColor && o_.textColor;
  KvInk ink = KvRole::ink;
  if (o_.selected)
    ink = KvRole::page;
  else if (o_.outlineColor)
    ink = *o_.outlineColor;
  else if (o_.textColor)
    ink = *o_.textColor;
  label_->setStyle(brand::kvSans(size, {ink, regular ? 400 : 500, {}}));
  // Selected, the ink border of the theme holds again.
  kv_style::setLocalCss(*this, o_.outlineColor && !o_.selected ? "border-color: " + o_.outlineColor->css() + ";" : "");
}

// The title may be null, but each entry in actions is dereferenced and must not be. Title, body
// and actions are packed in that order, and only the body expands, so spare height goes to it and
// the buttons stay at the bottom.
KvDialog::KvDialog(Gtk::Widget* title, Gtk::Widget& content, std::vector<Gtk::Widget*> actions, bool scrollable)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("kv-dialog");
  if (title != nullptr) {
    margins(*title, 20, 18, 20, 0);
    pack_start(*title, false, false);
  }
  Gtk::Widget* body = &content;
  if (scrollable) {
    auto* sw = Gtk::make_managed<Gtk::ScrolledWindow>();
    sw->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // Lets the scroller ask for the content's full height, so a short dialog shows without
    // scrolling and the bar appears only when the window gives less.
    sw->set_propagate_natural_height(true);
    sw->add(content);
    body = sw;
  }
  // Applied to the scroller when there is one, so the space around the body stays put while the
  // content moves. Without a title the body takes over the title's 18 at the top instead of the 10
  // that would part them.
  margins(*body, 20, title != nullptr ? 10 : 18, 20, 14);
  pack_start(*body, true, true);
  if (!actions.empty()) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_halign(Gtk::ALIGN_END);
    margins(*row, 12, 0, 12, 10);
    for (auto* a : actions) row->pack_start(*a, false, false);
    pack_start(*row, false, false);
  }
  show_all_children();
}

// The button depends on actionLabel alone: without a label, onAction is dropped unused.
KvEmpty::KvEmpty(const std::string& message, BrandArt art, std::optional<std::string> actionLabel,
                 std::function<void()> onAction) {
  auto* text = Gtk::make_managed<KvLabel>(message, brand::kvSans(15, {KvRole::secondary, {}, 1.6}));
  stateColumn(*this, *Gtk::make_managed<BrandArtView>(art, 124), 14, *text);
  if (actionLabel) {
    pack_start(*kvGap(16), false, false);
    auto* b = kvButton(*actionLabel, "outlined", std::move(onAction));
    b->set_halign(Gtk::ALIGN_CENTER);
    pack_start(*b, false, false);
  }
  show_all_children();
}

// Unlike the empty state, this one has its button in every case, and a missing message falls back
// to the stock text.
KvError::KvError(std::optional<std::string> message, std::function<void()> onRetry) {
  auto* text = Gtk::make_managed<KvLabel>(message.value_or("加载失败"), brand::kvSans(14, {KvRole::ink, {}, 1.6}));
  stateColumn(*this, *Gtk::make_managed<BrandArtView>(BrandArt::offline, 112), 14, *text);
  pack_start(*kvGap(18), false, false);
  auto* b = kvButton("重试", "filled", std::move(onRetry));
  b->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*b, false, false);
  show_all_children();
}

KvRefreshableEmpty::KvRefreshableEmpty(std::function<Task<void>()> onRefresh, Gtk::Widget& child)
    : onRefresh_(std::move(onRefresh)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  set_overlay_scrolling(true);
  auto* box = column();
  // Must come before show_all_children below, which would otherwise reveal the idle spinner. From
  // here on only refresh shows and hides it.
  spinner_.set_no_show_all(true);
  spinner_.set_margin_top(8);
  box->pack_start(spinner_, false, false);
  child.set_valign(Gtk::ALIGN_CENTER);
  child.set_halign(Gtk::ALIGN_CENTER);
  box->pack_start(child, true, true);
  box->set_vexpand(true);
  add(*box);
  show_all_children();
  // The signal reports a pull past either end of the scroll range, so the position is checked and
  // a pull at the bottom does nothing.
  signal_edge_overshot().connect([this](Gtk::PositionType pos) {
    if (pos == Gtk::POS_TOP) refresh();
  });
}

// One pull can report several overshoots; refreshing_ lets the first one through and drops the
// rest until the task has ended.
void KvRefreshableEmpty::refresh() {
  if (refreshing_ || !onRefresh_) return;
  refreshing_ = true;
  spinner_.show();
  spinner_.start();
  // The widget and the guard are passed as parameters, not captured: parameters are copied into
  // the coroutine's frame, while captures would die with this temporary lambda at the first
  // suspension.
  detach([](KvRefreshableEmpty* self, WeakGuard alive) -> Task<void> {
    // A failure is held here so that the spinner and refreshing_ are reset first; thrown at once,
    // it would leave the widget refusing every later pull. It is rethrown at the end, whether or
    // not the widget still exists.
    std::exception_ptr err;
    try {
      co_await self->onRefresh_();
    } catch (...) {
      err = std::current_exception();
    }
    // The widget may have been destroyed during the wait, so self is touched only while the guard
    // holds.
    if (alive) {
      self->refreshing_ = false;
      self->spinner_.stop();
      self->spinner_.hide();
    }
    if (err) std::rethrow_exception(err);
  }(this, life_.guard()));
}

KvPicture::KvPicture(std::string url, std::string name, Shape shape, double initialShare, std::string icon)
    : KvPicture(net_image::kvNetImage(url), std::move(name), shape, initialShare, std::move(icon)) {}

KvPicture::KvPicture(net_image::ImageSource src, std::string name, Shape shape, double initialShare, std::string icon)
    : src_(std::move(src)), name_(std::move(name)), icon_(std::move(icon)), shape_(shape), initialShare_(initialShare) {
  load();
}

// Looks for a picture that is ready now, so one already in the cache shows on the first paint
// without a placeholder flashing by. Only a miss starts the asynchronous fetch. The cache key,
// when given, stands in for the URL in the lookup.
void KvPicture::load() {
  if (src_.url.empty()) return;  // the placeholder is the picture
  pixbuf_ = net_image::peek(src_.cacheKey.empty() ? src_.url : src_.cacheKey);
  if (!pixbuf_) detach(fetch());
}

// Shows a picture the caller already has. src_ stays empty and load is not called, so a null
// picture counts as failed straight away.
KvPicture::KvPicture(KvPixbuf picture, Shape shape) : shape_(shape), initialShare_(0), pixbuf_(std::move(picture)) {
  failed_ = !pixbuf_;
}

KvPicture::~KvPicture() = default;

void KvPicture::setSource(net_image::ImageSource src, std::string name) {
  // Setting the same source and name again keeps the picture and any load under way, so a list may
  // call this on every rebind without flicker.
  if (src.url == src_.url && src.cacheKey == src_.cacheKey && name == name_) return;
  // Ends the guard held by a fetch for the old source. Without this, a slow old load could finish
  // later and put its picture over the new one.
  life_.renew();
  src_ = std::move(src);
  // The initial and tone come from the name, so they are worked out again at the next draw. The
  // comparison has to run before name is moved into name_.
  if (name != name_) initial_.reset();
  name_ = std::move(name);
  loading_ = failed_ = false;
  // Cleared before load, which returns early for an empty URL and would otherwise leave the old
  // picture showing.
  pixbuf_ = nullptr;
  load();
  queue_draw();
}

Task<void> KvPicture::fetch() {
  // Taken before the wait, since life_ itself may be gone or renewed after it.
  const WeakGuard alive = life_.guard();
  loading_ = true;
  KvPixbuf pb = co_await net_image::load(src_);
  // No member may be read above this check: after the wait, the widget may be destroyed or showing
  // another source. A null result is not an exception here; it sets failed_, and on_draw then
  // picks the broken look.
  if (!alive) co_return;
  loading_ = false;
  failed_ = !pb;
  pixbuf_ = std::move(pb);
  queue_draw();
}

namespace {

// Draws one text or icon in one of two placements. With centreBox its logical box is centred on
// cx, cy and right and bottom are ignored; otherwise the box's lower right corner lands on right,
// bottom and cx, cy are ignored. An icon is passed by name, and the "liga" feature makes the icon
// font join the letters into one picture.
void glyph(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& w, const std::string& text, const char* family,
           double px, int weight, const char* features, KvColor color, double cx, double cy, bool centreBox,
           double right = 0, double bottom = 0) {
  auto layout = w.create_pango_layout(text);
  PangoFontDescription* fd = pango_font_description_from_string(family);
  // An absolute size is in device units rather than points, so the text keeps its share of the
  // picture whatever the font resolution.
  pango_font_description_set_absolute_size(fd, px * PANGO_SCALE);
  pango_font_description_set_weight(fd, PangoWeight(weight));
  pango_layout_set_font_description(layout->gobj(), fd);
  // The layout has made its own copy of the description, and it holds its own reference to the
  // attribute list, so both are released here.
  pango_font_description_free(fd);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_font_features_new(features));
  pango_layout_set_attributes(layout->gobj(), attrs);
  pango_attr_list_unref(attrs);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout->gobj(), &ink, &logical);
  brand_paint::setColor(cr->cobj(), color);
  if (centreBox)
    cr->move_to(cx - logical.width / 2.0 - logical.x, cy - logical.height / 2.0 - logical.y);
  else
    cr->move_to(right - logical.width, bottom - logical.height);
  pango_cairo_show_layout(cr->cobj(), layout->gobj());
}

}  // namespace

namespace {

// A picture cover-scaled to the size it is drawn at, kept on its widget and made again
// only when the picture or the size changes: scaling the whole pixbuf on every paint
// costs a scrolling list its frames.
struct ScaledPicture {
  // Replaced by a new surface when the picture or size changes, not painted over, so a caller
  // still holding the old one keeps its image intact.
  Cairo::RefPtr<Cairo::ImageSurface> surface;
  KvPixbuf of;  // held, so a later picture never takes its address
  // The pixel size the surface was made for, compared on each call.
  int w = 0, h = 0;
};

// Keeps a single result per widget, so asking for two sizes in turn on one widget scales each
// time. The returned reference points at that kept entry, and the next call may change what it
// holds. The picture must not be null, as its width and height divide the target size.
const ScaledPicture& scaledPicture(Gtk::Widget& owner, const KvPixbuf& picture, int w, int h) {
  static const char* const kKey = "kv-picture-scaled";
  auto* kept = static_cast<ScaledPicture*>(g_object_get_data(G_OBJECT(owner.gobj()), kKey));
  if (kept == nullptr) {
    kept = new ScaledPicture();
    // The entry is attached to the widget's GObject with a destroy function, so it is freed
    // together with the widget.
    g_object_set_data_full(G_OBJECT(owner.gobj()), kKey, kept, [](gpointer p) { delete static_cast<ScaledPicture*>(p); });
  }
  if (kept->surface && kept->of == picture && kept->w == w && kept->h == h) return *kept;
  GdkPixbuf* pixbuf = picture.get();
  kept->surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  auto sc = Cairo::Context::create(kept->surface);
  const double pw = gdk_pixbuf_get_width(pixbuf), ph = gdk_pixbuf_get_height(pixbuf);
  // The larger ratio makes the picture cover the target, and the excess is cut evenly on both
  // sides. A 200 × 100 picture in 50 × 50 has the ratios 0.25 and 0.5; at 0.5 it becomes 100 × 50
  // and is shifted by -25, losing 25 at the left and the right.
  const double s = std::max(w / pw, h / ph);
  sc->translate((w - pw * s) / 2, (h - ph * s) / 2);
  sc->scale(s, s);
  gdk_cairo_set_source_pixbuf(sc->cobj(), pixbuf, 0, 0);
  // The filter belongs to the source pattern, so it can be set only after the pixbuf has become
  // the source.
  cairo_pattern_set_filter(cairo_get_source(sc->cobj()), CAIRO_FILTER_GOOD);
  sc->paint();
  kept->of = picture;
  kept->w = w;
  kept->h = h;
  return *kept;
}

}  // namespace

Cairo::RefPtr<Cairo::ImageSurface> kv_picture::coverScaled(Gtk::Widget& owner, const KvPixbuf& picture, int w, int h) {
  return scaledPicture(owner, picture, w, h).surface;
}

namespace {

// Placeholders drawn, by what they show: pictures of one size, state, initial and tone share
// one, so a row shown for another chat mostly finds its face drawn already.
class Placeholders {
 public:
  // A hit moves the entry to the front, which marks it as used last. Splicing relinks the node
  // without copying it, so the iterator stored in byKey_ stays valid.
  Cairo::RefPtr<Cairo::ImageSurface> find(uint64_t key) {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return {};
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void keep(uint64_t key, Cairo::RefPtr<Cairo::ImageSurface> surface) {
    // A key kept before loses its old node first; otherwise the list would hold two nodes for one
    // key, and dropping the older would erase the map entry of the newer.
    if (auto it = byKey_.find(key); it != byKey_.end()) order_.erase(it->second);
    order_.emplace_front(key, std::move(surface));
    byKey_[key] = order_.begin();
    while (order_.size() > kMax) {
      // The map entry goes first, because its key is read from the node that pop_back destroys.
      byKey_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  static constexpr size_t kMax = 256;  // about 2.5 MB of 50 px faces
  // Ordered from the last used to the longest unused, so the entry to drop is at the back.
  std::list<std::pair<uint64_t, Cairo::RefPtr<Cairo::ImageSurface>>> order_;
  std::unordered_map<uint64_t, std::list<std::pair<uint64_t, Cairo::RefPtr<Cairo::ImageSurface>>>::iterator> byKey_;
};

// One store for the whole process, made at first use. It has no lock and is reached from on_draw,
// which GTK runs on its main thread.
Placeholders& placeholders() {
  static Placeholders kept;
  return kept;
}

// Folds the values one after another into a 64-bit hash, so their order matters as well as their
// values.
uint64_t placeholderKey(std::initializer_list<double> numbers, std::initializer_list<KvColor> colours,
                        std::string_view text) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  // Numbers are rounded to 1/64, which keeps close shares apart: 0.34 gives 22 and 0.4 gives 26.
  // Values that round to the same step share a key.
  for (double n : numbers) mix(uint64_t(std::llround(n * 64)));
  for (const KvColor& k : colours) mix(uint64_t(k.r) << 24 | uint64_t(k.g) << 16 | uint64_t(k.b) << 8 | k.a);
  // The cast keeps a byte above 127, common in UTF-8, from turning into a negative number whose
  // sign would fill the upper bits.
  for (char c : text) mix(uint8_t(c));
  return h;
}

}  // namespace

// Takes one of three ways: the loaded picture is clipped and painted straight to the target, a
// placeholder already drawn is copied from the store, and a new one is drawn to its own surface,
// stored and then copied. The drawing code in the middle serves both the first and the last
// through cr.
bool KvPicture::on_draw(const Cairo::RefPtr<Cairo::Context>& target) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const KvColors& p = kv_style::paletteOf(*this);
  const int scale = std::max(1, get_scale_factor());
  // Without a picture, what shows follows only the size, the shape, the colours, the state
  // and the name's initial and tone: it is drawn once into a surface kept for every picture
  // that looks the same, and painted from there (shaping the initial and stroking the ring
  // on every paint cost a list of avatars most of its frame).
  Cairo::RefPtr<Cairo::ImageSurface> kept;
  // Whatever the placeholder drawing below reads has to be part of this key. A new option left out
  // of it would make pictures that should differ share one surface.
  uint64_t key = 0;
  if (!pixbuf_) {
    // Worked out at the first draw that needs it and kept until setSource changes the name. The
    // placeholder branches below rely on it being set.
    if (!initial_) initial_.emplace(brand::kvInitialOf(name_), brand::kvToneIndex(name_));
    // Of the name, only its initial and its tone show; the icon and the shape show too.
    key = placeholderKey({w, h, double(scale), double(failed_), double(src_.url.empty()), double(kv_style::isDark()),
                          double(initial_->second), initialShare_, double(shape_.circle), shape_.radius,
                          double(shape_.plain), double(shape_.border), double(shape_.brokenMark),
                          double(shape_.emptyWhenBroken)},
                         {p.raised, p.tertiary, p.secondary, p.hairline}, initial_->first + '\n' + icon_);
    if (Cairo::RefPtr<Cairo::ImageSurface> drawn = placeholders().find(key)) {
      target->set_source(drawn, 0, 0);
      target->paint();
      return true;
    }
  }
  Cairo::RefPtr<Cairo::Context> cr = target;
  if (!pixbuf_) {
    // Sized in device pixels and never below 1: a 50 × 50 picture at scale 2 gets 100 × 100. The
    // device scale set next lets the code below go on drawing in widget units.
    kept = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, std::max(1, int(std::ceil(w * scale))),
                                       std::max(1, int(std::ceil(h * scale))));
    cairo_surface_set_device_scale(kept->cobj(), scale, scale);
    cr = Cairo::Context::create(kept);
  }
  cairo_t* c = cr->cobj();
  cr->save();
  if (shape_.circle) {
    cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
  } else {
    brand_paint::roundedRect(c, 0, 0, w, h, shape_.radius);
  }
  // Cuts the fill, the picture and the corner icon to the shape. The restore further down lifts it
  // again, so the border is stroked without being cut.
  cr->clip();
  if (pixbuf_) {
    // The picture is scaled to device pixels to stay sharp on a dense screen, then painted at 1 /
    // scale: 50 units at scale 2 use a 100 px surface drawn at half size.
    const int sw = std::max(1, int(std::ceil(w * scale))), sh = std::max(1, int(std::ceil(h * scale)));
    const ScaledPicture& scaled = scaledPicture(*this, pixbuf_, sw, sh);
    cr->scale(1.0 / scale, 1.0 / scale);
    cr->set_source(scaled.surface, 0, 0);
    cr->paint();
  } else if (shape_.plain) {
    brand_paint::setColor(c, p.raised);
    cr->paint();
    // A failed load shows the broken mark, or nothing with emptyWhenBroken. Without a URL the
    // given icon or the stock one shows. While a load is under way there is no mark, only the
    // fill.
    const char* mark = failed_ ? (shape_.emptyWhenBroken ? nullptr : "broken_image") : src_.url.empty() ? (icon_.empty() ? "image" : icon_.c_str()) : nullptr;
    if (mark != nullptr)
      glyph(cr, *this, mark, "Material Icons", std::min(32.0, 0.3 * std::min(w, h)), 400, "liga", p.tertiary, w / 2,
            h / 2, true);
  } else if (failed_ && shape_.brokenMark) {
    brand_paint::setColor(c, p.raised);
    cr->paint();
    glyph(cr, *this, icon_.empty() ? "broken_image" : icon_, "Material Icons", 0.4 * std::min(w, h), 400, "liga",
          p.secondary, w / 2, h / 2, true);
  } else {
    const KvTone tone = brand_palette::toneTable(kv_style::isDark())[size_t(initial_->second)];
    brand_paint::setColor(c, tone.background);
    cr->paint();
    const double side = std::min(w, h);
    // The faint icon hangs over the lower right corner by a tenth of the side, and the clip cuts
    // it there. For a 100 × 100 picture it is 62 px tall, with its box ending at 110, 110.
    if (!icon_.empty() && kv_format::imageShowsIcon(side)) {
      glyph(cr, *this, icon_, "Material Icons", 0.62 * side, 400, "liga", tone.foreground.withAlpha(0.14), 0, 0,
            false, w + 0.1 * side, h + 0.1 * side);
    }
    // The figure family with its Chinese fallbacks: a Chinese initial takes the text's face.
    static const std::string figure = [] {
      std::string out;
      for (const auto& f : brand::kvFigure(1).families()) out += f + ",";  // the comma: no style words read
      return out;
    }();
    // The initial is sized by the shorter side when there is a border and by the height otherwise.
    // In a 50 × 80 box, a share of 0.4 gives 20 px with the border and 32 without.
    glyph(cr, *this, initial_->first, figure.c_str(), initialShare_ * (shape_.border ? side : h), 600,
          "onum", tone.foreground, w / 2, h / 2, true);
  }
  cr->restore();
  if (shape_.border) {
    // The initial's layout leaves a current point, which the arc would join with a line.
    cr->begin_new_path();
    brand_paint::setColor(c, p.hairline);
    cr->set_line_width(1);
    if (shape_.circle)
      cr->arc(w / 2, h / 2, std::min(w, h) / 2 - 0.5, 0, 2 * M_PI);
    else
      brand_paint::roundedRect(c, 0.5, 0.5, w - 1, h - 1, std::max(0.0, shape_.radius - 0.5));
    cr->stroke();
  }
  if (kept) {
    // Stored only once fully drawn, border included, since a later hit paints the surface as it is
    // and returns.
    placeholders().keep(key, kept);
    target->set_source(kept, 0, 0);
    target->paint();
  }
  return true;
}

KvRatio::KvRatio(Gtk::Widget& child, double ratio) : child_(child), ratio_(ratio) { pack_start(child, true, true); }

void KvRatio::get_preferred_width_vfunc(int& min, int& nat) const {
  child_.get_preferred_width(min, nat);
  min = 0;  // any width will do: the height follows it
}

// Hands the whole area to child_ in place of the box's own packing, so a second widget packed here
// would get no place.
void KvRatio::on_size_allocate(Gtk::Allocation& a) {
  set_allocation(a);
  child_.size_allocate(a);
}

KvImage::KvImage(const std::string& url, const std::string& name, double size, KvImageOpts o)
    : KvPicture(url, name, {o.circle, kv_format::imageRadius(size, o.radius), true, o.brokenMark}, 0.4, o.icon) {
  // on_draw fills whatever area it is given, so the fixed request and the start alignment together
  // keep the image from stretching with its parent.
  set_size_request(int(size), int(size));
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
}

KvCover::KvCover(const std::string& url, const std::string& name, double height)
    : KvPicture(url, name, {false, 0, false}, 0.34) {
  // Only the height is fixed; the width is left open and expands with the parent.
  set_size_request(-1, int(height));
  set_hexpand(true);
}

KvTimeline::KvTimeline(const std::vector<KvStep>& steps) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    // A single step is both first and last. The rail is told both for each row.
    const bool first = i == 0, last = i + 1 == steps.size();
    auto* row = Gtk::make_managed<Gtk::Box>();
    const KvStepState state = s.state;
    row->pack_start(*Gtk::make_managed<KvCanvas>(22, -1, [state, first, last](const auto& cr, int, int h, const KvColors& p) {
      brand_paint::rail(cr->cobj(), p, state, first, last, h);
    }), false, false);
    auto* text = column();
    const bool strong = state != KvStepState::todo;
    text->pack_start(*Gtk::make_managed<KvLabel>(
        s.title, brand::kvSans(13.5, {strong ? KvRole::ink : KvRole::secondary, strong ? 500 : 400, {}})), false, false);
    if (s.subtitle) {
      text->pack_start(*kvGap(2), false, false);
      auto* sub = Gtk::make_managed<KvLabel>(*s.subtitle, brand::kvSans(11.5, {KvRole::secondary}));
      sub->set_line_wrap(true);
      text->pack_start(*sub, false, false);
    }
    text->set_margin_top(1);
    // The space between steps is a margin inside the row, not spacing between rows, so the rail
    // canvas beside the text spans it too and the line can run on to the next step. The last step
    // needs none.
    text->set_margin_bottom(last ? 0 : 18);
    row->pack_start(*text, true, true);
    pack_start(*row, false, false);
  }
  show_all_children();
}

namespace {

Gtk::Widget* stepButton(const char* icon, KvRole fill, KvRole border, KvRole iconColor, const char* a11y,
                        std::function<void()> onTap) {
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->add(*Gtk::make_managed<KvCanvas>(44, 44, [fill, border](const auto& cr, int w, int h, const KvColors& p) {
    cr->arc(w / 2.0, h / 2.0, 11.5, 0, 2 * M_PI);
    brand_paint::setColor(cr->cobj(), brand::roleColor(fill, p));
    cr->fill_preserve();
    brand_paint::setColor(cr->cobj(), brand::roleColor(border, p));
    cr->set_line_width(1);
    cr->stroke();
  }));
  auto* glyph = Gtk::make_managed<KvIcon>(icon, 15, iconColor);
  glyph->set_halign(Gtk::ALIGN_CENTER);
  glyph->set_valign(Gtk::ALIGN_CENTER);
  overlay->add_overlay(*glyph);
  // The glyph's own window would sit over the button's input window and eat the click.
  overlay->set_overlay_pass_through(*glyph, true);
  tap->add(*overlay);
  tap->get_style_context()->add_class("kv-round");
  // The button holds only an icon, so the same words serve as its spoken name and its tooltip.
  tap->get_accessible()->set_name(a11y);
  tap->set_tooltip_text(a11y);
  return tap;
}

}  // namespace

KvStepper::KvStepper(int quantity, std::function<void()> onAdd, std::function<void()> onRemove) {
  set_halign(Gtk::ALIGN_START);
  minus_ = stepButton("remove", KvRole::surface, KvRole::hairline, KvRole::ink, "减少", std::move(onRemove));
  count_ = Gtk::make_managed<KvLabel>("", brand::kvFigure(14, {KvRole::ink}));
  count_->set_size_request(22, -1);
  count_->set_xalign(0.5f);
  pack_start(*minus_, false, false);
  pack_start(*count_, false, false);
  pack_start(*stepButton("add", KvRole::accent, KvRole::accent, KvRole::page, "增加", std::move(onAdd)), false, false);
  show_all_children();
  // Set after show_all_children on purpose: earlier, that call would have skipped these two and
  // left the button's contents hidden. Set now, it keeps a later show_all by a parent from
  // bringing them back at quantity 0.
  minus_->set_no_show_all(true);
  count_->set_no_show_all(true);
  setQuantity(quantity);
}

// Only shows the number. The buttons just run their callbacks, so the owner keeps the quantity and
// calls this after a change. Below 1 only the add button remains.
void KvStepper::setQuantity(int quantity) {
  count_->set_text(std::to_string(quantity));
  // Hidden, not destroyed: they keep their state while taking no room.
  minus_->set_visible(quantity >= 1);
  count_->set_visible(quantity >= 1);
}

KvSheetScrollable::KvSheetScrollable(Builder builder, double initialChildSize, double minChildSize,
                                     double maxChildSize, bool bottom, int availableHeight)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), size_(initialChildSize), min_(minChildSize), max_(maxChildSize),
      available_(availableHeight) {
  // Outside a bottom sheet the builder gets no scroller and there is no handle. scroller_ and
  // drag_ then stay unset, which is why dragBy checks the scroller.
  if (!bottom) {
    if (Gtk::Widget* w = builder(nullptr)) pack_start(*w, true, true);
    show_all_children();
    return;
  }
  auto* handle = Gtk::make_managed<KvCanvas>(-1, 20, [](const auto& cr, int w, int, const KvColors& p) {
    brand_paint::roundedRect(cr->cobj(), w / 2.0 - 16, 8, 32, 4, 2);
    brand_paint::setColor(cr->cobj(), p.hairline);
    cr->fill();
  });
  handle->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  pack_start(*handle, false, false);
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // A builder may fill the scroller itself and hand it back.
  if (Gtk::Widget* w = builder(scroller_); w != nullptr && w != scroller_ && w->get_parent() == nullptr) scroller_->add(*w);
  // The size is a share of the available height: 0.5 of 800 asks for 400 px.
  scroller_->set_size_request(-1, int(size_ * available_));
  pack_start(*scroller_, true, true);
  // Held as a member because the handle does not own the gesture; once the last reference goes,
  // dragging stops working.
  drag_ = Gtk::GestureDrag::create(*handle);
  drag_->signal_drag_begin().connect([this](double, double) { dragStart_ = size_; });
  drag_->signal_drag_update().connect([this](double, double dy) {
    // The gesture reports the distance from where the drag began, not from the last event, so each
    // update starts again from the first size. With 800 available and a start at 0.5, moves of -80
    // and then -160 give 0.6 and then 0.7; adding them up would give 0.8.
    size_ = dragStart_;
    dragBy(dy);
  });
  show_all_children();
}

// Takes pixels, positive downwards, so dragging down makes the sheet smaller. The early return
// keeps the division from a height of zero, and the clamp needs min_ to be no larger than max_.
void KvSheetScrollable::dragBy(double dyPx) {
  if (available_ <= 0) return;
  size_ = std::clamp(size_ - dyPx / available_, min_, max_);
  if (scroller_ != nullptr) scroller_->set_size_request(-1, int(size_ * available_));
}

KvLedgerCard::KvLedgerCard(Gtk::Widget& child, int padding, std::function<void()> onTap) {
  get_style_context()->add_class("kv-ledger-card");
  kv_style::markLedger(*this);
  margins(child, padding, padding, padding, padding);
  pack_start(tappable(child, std::move(onTap)), true, true);
  show_all_children();
}

// The lambda finishes the style before the base constructor receives it, since the letter spacing
// is set on the style object afterwards.
KvSectionTitle::KvSectionTitle(const std::string& text) : KvLabel(text, [] {
  TextStyle s = brand::kvSans(11, {KvRole::secondary});
  s.letterSpacing = 1.2;
  return s;
}()) {
  oneLine();
}

// Packing only makes the labels children of this row. Where they stand is decided by slotsFor, so
// the pack order and the box's spacing do not place them.
KvFeeRow::KvFeeRow(const std::string& label, int64_t cents, std::optional<std::string> note, bool discount, bool total) {
  set_margin_top(8);
  set_margin_bottom(8);
  label_ = Gtk::make_managed<KvLabel>(
      label, brand::kvSans(13, {total ? KvRole::ink : KvRole::secondary, total ? 600 : 400, {}}));
  pack_start(*label_, false, false);
  if (note) {
    note_ = Gtk::make_managed<KvLabel>(*note, brand::kvSans(11, {KvRole::green}));
    note_->set_line_wrap(true);
    pack_start(*note_, false, false);
  }
  amount_ = Gtk::make_managed<KvLabel>(
      kv_format::feeAmount(cents, discount),
      brand::kvMoney(total ? 18 : 14, {discount ? KvRole::green : KvRole::ink, total ? 600 : 500, {}}));
  pack_end(*amount_, false, false);
  show_all_children();
}

namespace {
// Shared by slotsFor and the width request below, which must agree, or a row given its natural
// width would wrap its note.
constexpr int kNoteGap = 6, kAmountGap = 10;

int naturalWidth(const Gtk::Widget& w) {
  int min = 0, nat = 0;
  w.get_preferred_width(min, nat);
  return nat;
}
}  // namespace

// Expects label and width in each slot and fills in height, baseline and y. The lowest baseline
// sets the line and the others move down to it: heights 24 and 18 with baselines 18 and 13 give y
// 0 and 5, and a total height of 24. An empty list gives 0.
int kvAlignBaselines(std::vector<KvBaselineSlot>& slots) {
  int top = 0;
  for (auto& s : slots) {
    int min = 0, nat = 0;
    // Measured at the slot's own width, so a note that wraps counts with all its lines.
    s.label->get_preferred_height_for_width(s.width, min, nat);
    s.height = nat;
    // A label given its own height draws its layout at its top: the first line's baseline.
    s.baseline = pango_layout_get_baseline(s.label->get_layout()->gobj()) / PANGO_SCALE;
    top = std::max(top, s.baseline);
  }
  int height = 0;
  for (auto& s : slots) {
    s.y = top - s.baseline;
    height = std::max(height, s.y + s.height);
  }
  return height;
}

// Used both to ask for a height and to allocate, so the two cannot drift apart. A subclass
// supplies the columns through slotsFor and may adjust the total in rowHeight.
std::vector<KvBaselineSlot> KvBaselineRow::place(int width, int& height) const {
  std::vector<Slot> slots = slotsFor(width);
  height = rowHeight(kvAlignBaselines(slots));
  return slots;
}

void KvBaselineRow::get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const {
  place(width, nat);
  // The minimum equals the natural height, so a parent cannot squeeze the row and cut wrapped
  // lines off.
  min = nat;
}

// Asked without a width, the row answers for its natural one.
void KvBaselineRow::get_preferred_height_vfunc(int& min, int& nat) const {
  int wMin = 0, wNat = 0;
  get_preferred_width_vfunc(wMin, wNat);
  get_preferred_height_for_width_vfunc(wNat, min, nat);
}

void KvBaselineRow::on_size_allocate(Gtk::Allocation& a) {
  set_allocation(a);
  int height = 0;
  const std::vector<Slot> slots = place(a.get_width(), height);
  for (const Slot& s : slots) {
    // Slot positions count from the row's corner, while GTK wants allocations in the coordinates
    // the row itself was given, so the row's origin is added.
    Gtk::Allocation c(a.get_x() + s.x, a.get_y() + s.y, s.width, s.height);
    s.label->size_allocate(c);
  }
  // Runs last because it receives the finished slots and can place other children around them.
  placeRest(a, slots);
}

std::vector<KvBaselineSlot> KvFeeRow::slotsFor(int width) const {
  // The amount keeps its width at the end; the label takes what it needs of the rest, and the
  // note the remainder, wrapping in it.
  const int amountW = naturalWidth(*amount_);
  // For a row of 300 with an amount of 60, 230 is free. A label of 100 then puts the note at 106
  // with at most 124 to wrap in, and the amount at 240. In a row too narrow for the amount, free
  // stops at 0 instead of going negative.
  const int free = std::max(0, width - amountW - kAmountGap);
  const int labelW = std::min(naturalWidth(*label_), free);
  // The trailing zeros are filled in later by kvAlignBaselines.
  std::vector<Slot> slots{{label_, 0, labelW, 0, 0, 0}};
  if (note_ != nullptr) {
    const int noteX = labelW + kNoteGap;
    slots.push_back({note_, noteX, std::min(naturalWidth(*note_), std::max(0, free - noteX)), 0, 0, 0});
  }
  slots.push_back({amount_, width - amountW, amountW, 0, 0, 0});
  return slots;
}

void KvFeeRow::get_preferred_width_vfunc(int& min, int& nat) const {
  int labelMin = 0, labelNat = 0;
  label_->get_preferred_width(labelMin, labelNat);
  // The label may shrink to nothing but the amount may not, so the minimum covers only the amount
  // and its gap. The natural width adds the label and the note: 60 + 10 + 100 + 6 + 80 = 256, at
  // which each part gets exactly its own width.
  min = naturalWidth(*amount_) + kAmountGap;
  nat = min + labelNat + (note_ != nullptr ? kNoteGap + naturalWidth(*note_) : 0);
}

// The banner as a whole is the tap target, so the refresh icon is only a sign and has no action of
// its own.
KvRetryBanner::KvRetryBanner(const std::string& message, std::function<void()> onRetry) : KvTap(std::move(onRetry)) {
  get_style_context()->add_class("kv-retry");
  auto* row = Gtk::make_managed<Gtk::Box>();
  margins(*row, 14, 10, 14, 10);
  row->pack_start(*Gtk::make_managed<KvIcon>("wifi_off", 18, KvRole::red), false, false);
  auto* text = Gtk::make_managed<KvLabel>(message, brand::kvSans(13, {KvRole::red, {}, 1.4}));
  text->set_line_wrap(true);
  text->set_margin_start(8);
  row->pack_start(*text, true, true);
  auto* refresh = Gtk::make_managed<KvIcon>("refresh", 18, KvRole::red);
  refresh->get_accessible()->set_name("");
  row->pack_end(*refresh, false, false);
  add(*row);
  set_hexpand(true);
  show_all_children();
}

KvSwitch::KvSwitch(bool value, std::function<void(bool)> onChanged, bool small, std::string semanticLabel, Shows shows)
    : value_(value), small_(small), pos_(value ? 1 : 0), trackMix_(value ? 1 : 0) {
  setOnTap([this, shows, onChanged = std::move(onChanged)] {
    const bool wanted = !value_;
    // With Shows::taps the switch flips at once. Otherwise it only reports the wanted value and
    // stays as it is until the owner calls setValue, so a change that is refused never shows.
    if (shows == Shows::taps) setValue(wanted);
    if (onChanged) onChanged(wanted);
  });
  const int w = small ? 36 : 56, h = small ? 20 : 32, pad = small ? 2 : 3;
  // The canvas is at least 48 × 48 even for the small switch, which gives the finger more room
  // than the track drawn in its middle.
  auto* canvas = Gtk::make_managed<KvCanvas>(std::max(48, w), 48, [this, w, h, pad](const auto& cr, int cw, int ch,
                                                                                   const KvColors& p) {
    const double x = (cw - w) / 2.0, y = (ch - h) / 2.0;
    const KvColor off = p.ink.withAlpha(0.05).over(p.hairline);
    brand_paint::roundedRect(cr->cobj(), x, y, w, h, h / 2.0);
    brand_paint::setColor(cr->cobj(), lerpColor(off, p.green, trackMix_));
    cr->fill();
    const double d = h - 2.0 * pad;
    // pos_ runs the knob from the left padding to the right one. The large switch has a knob of 32
    // - 6 = 26 and a travel of 56 - 6 - 26 = 24; the small one has 16 for both.
    const double kx = x + pad + pos_ * (w - 2.0 * pad - d);
    cr->arc(kx + d / 2, y + pad + d / 2, d / 2, 0, 2 * M_PI);
    brand_paint::setColor(cr->cobj(), p.surface);
    cr->fill();
  });
  add(*canvas);
  get_accessible()->set_role(Atk::ROLE_TOGGLE_BUTTON);
  if (!semanticLabel.empty()) get_accessible()->set_name(semanticLabel);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  show_all_children();
}

// Does not call onChanged, so an owner may call it from that callback without a loop. value_
// changes at once and only the drawing follows over time.
void KvSwitch::setValue(bool value) {
  if (value == value_) return;
  value_ = value;
  // Starts from what is on screen now, not from the old end value, so a switch turned back halfway
  // moves on without a jump.
  const double fromPos = pos_, fromMix = trackMix_, to = value ? 1 : 0;
  tween_.start(*this, motion::of(*this, KvMotion::ms(220)), [this, fromPos, fromMix, to](double t) {
    trackMix_ = fromMix + (to - fromMix) * curves::decelerate.at(t);
    // The knob arrives before the colour does: it covers its way in 200 of the 220 ms, so at t =
    // 0.5 its curve is read at 0.55. The cap holds it at its end for the rest.
    pos_ = fromPos + (to - fromPos) * curves::overshoot.at(std::min(1.0, t * 220.0 / 200.0));
    queue_draw();
  }, nullptr);
}

// Header and footer are packed beside the kv-group box, not in it, so the group's styling covers
// the rows alone. The children must not be null.
KvEntryGroup::KvEntryGroup(const std::vector<Gtk::Widget*>& children, std::optional<std::string> header,
                           std::optional<std::string> footer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  if (header) {
    auto* h = Gtk::make_managed<KvLabel>(*header, brand::kvSans(12, {KvRole::secondary}));
    margins(*h, 14, 14, 14, 6);
    pack_start(*h, false, false);
  }
  auto* box = column();
  box->get_style_context()->add_class("kv-group");
  for (size_t i = 0; i < children.size(); ++i) {
    // Dividers go between rows only: three children get two, and a single one gets none.
    if (i > 0) box->pack_start(*kvDivider(), false, false);
    box->pack_start(*children[i], false, false);
  }
  pack_start(*box, false, false);
  if (footer) {
    auto* f = Gtk::make_managed<KvLabel>(*footer, brand::kvSans(11, {KvRole::secondary, {}, 1.5}));
    f->set_line_wrap(true);
    margins(*f, 14, 6, 14, 0);
    pack_start(*f, false, false);
  }
  show_all_children();
}

PledgeCard::PledgeCard(const std::string& title, const std::string& body) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("kv-pledge");
  auto* inner = column();
  // The space is set on an inner column because a margin on the card itself would fall outside its
  // styled background.
  margins(*inner, 14, 13, 14, 13);
  inner->pack_start(*Gtk::make_managed<KvLabel>(title, brand::kvSans(14, {KvRole::ink, 600, {}})), false, false);
  inner->pack_start(*kvGap(4), false, false);
  auto* b = Gtk::make_managed<KvLabel>(body, brand::kvSans(12, {KvRole::secondary, {}, 1.65}));
  b->set_line_wrap(true);
  inner->pack_start(*b, false, false);
  pack_start(*inner, true, true);
  set_hexpand(true);
  show_all_children();
}
