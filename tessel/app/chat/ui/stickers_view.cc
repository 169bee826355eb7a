/*
 * Draws sticker pictures, lays cells out in a wrapping grid, and shows the sheet in which a
 * sticker set can be added or removed. A StickerImage uses a cached picture or loads one, and
 * draws the sticker's emoji when there is none to show. The sheet opens only after its set has
 * been fetched; its footer button then calls the server, clears StickerCache and redraws the
 * footer from the changed flag. Widgets can vanish during these waits, so afterwards they are
 * reached only through a guard or a WidgetWatch.
 */
#include "app/chat/ui/stickers_view.h"

#include <glib.h>

#include <algorithm>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "app/chat/ui/stickers.h"
#include "runtime/overlay.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"

namespace stickers {

StickerImage::StickerImage(const chat::StickerItem& sticker, int size) : sticker_(sticker) {
  set_size_request(size, size);
  get_style_context()->add_class("kv-sticker-image");
  set_tooltip_text(sticker.emoji);
  ApiClient* client = chat::ChatStore::instance().client;
  const std::string url = client != nullptr ? client->resolveUrl(sticker.mediaUrl) : sticker.mediaUrl;
  // The key comes from the id, not the address: sticker 42 is "st42" wherever it is shown, so a
  // picture cached once is found again by other widgets.
  const std::string key = "st" + std::to_string(sticker.id);
  if (url.empty()) {
    // With no address there is nothing to wait for, so the first draw already shows the emoji.
    failed_ = true;
  } else if (KvPixbuf cached = net_image::peek(key)) {
    picture_ = cached;
  } else {
    detach(load(net_image::kvNetImageKeyed(url, key)));
  }
}

// The source is taken by value so that it lives in the coroutine across the wait.
Task<void> StickerImage::load(net_image::ImageSource src) {
  const WeakGuard guard = life_.guard();
  KvPixbuf pic;
  try {
    pic = co_await net_image::load(src);
  } catch (const std::exception& e) {
    g_debug("stickers: picture failed: %s", e.what());
  }
  // The widget may have been destroyed during the load; its fields must not be touched then.
  if (!guard) co_return;
  picture_ = pic;
  // An exception leaves `pic` null, so a thrown error and an empty result both end in the emoji.
  failed_ = !pic;
  queue_draw();
}

bool StickerImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  if (picture_) {
    const double pw = gdk_pixbuf_get_width(picture_.get()), ph = gdk_pixbuf_get_height(picture_.get());
    const double s = std::min(w / pw, h / ph);  // fit inside, never cropped
    // A 200 by 100 picture in an 80 by 80 widget: s = min(0.4, 0.8) = 0.4, so it is drawn 80 by 40
    // and moved down by 20. The move comes before the scaling, so it is in widget pixels.
    cr->translate((w - pw * s) / 2, (h - ph * s) / 2);
    cr->scale(s, s);
    gdk_cairo_set_source_pixbuf(cr->cobj(), picture_.get(), 0, 0);
    cr->paint();
    return true;
  }
  // Still loading: the cell stays blank, so the emoji does not flash up before the picture.
  if (!failed_) return true;
  auto layout = create_pango_layout(sticker_.emoji);
  Pango::FontDescription font("sans");
  // Pango's absolute size is in device units times PANGO_SCALE, hence the step from points to
  // pixels, about 26.7.
  font.set_absolute_size(20 * 4.0 / 3.0 * PANGO_SCALE);  // 20 pt
  layout->set_font_description(font);
  int lw = 0, lh = 0;
  layout->get_pixel_size(lw, lh);
  cr->move_to((w - lw) / 2, (h - lh) / 2);
  layout->show_in_cairo_context(cr);
  return true;
}

Gtk::Widget* stickerImage(const chat::StickerItem& sticker, int size) {
  return Gtk::make_managed<StickerImage>(sticker, size);
}

Gtk::Widget* grid(const std::vector<Gtk::Widget*>& cells, int spacing) {
  auto* box = Gtk::make_managed<Gtk::FlowBox>();
  box->get_style_context()->add_class("kv-cell-grid");
  box->set_selection_mode(Gtk::SELECTION_NONE);
  box->set_homogeneous(true);
  // A flow box stops at 7 children per line by default; the high limit lets the width decide.
  box->set_max_children_per_line(64);
  box->set_row_spacing(spacing);
  box->set_column_spacing(spacing);
  box->set_valign(Gtk::ALIGN_START);
  // The cells' own sizes, without the flow box children's theme padding.
  static const Glib::RefPtr<Gtk::CssProvider> tight = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data("flowboxchild { padding: 0; min-width: 0; min-height: 0; }");
    return css;
  }();
  for (Gtk::Widget* c : cells) box->add(*c);
  // The flow box wraps each cell in a child of its own, and that wrapper has the padding. A
  // provider added to a style context does not reach the widgets below it, so each wrapper gets
  // it.
  for (Gtk::Widget* child : box->get_children())
    child->get_style_context()->add_provider(tight, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return box;
}

// Without an overlay host the message is dropped.
void snack(Gtk::Widget& context, const std::string& text) {
  if (overlay::Host* host = overlay::of(context)) host->showSnackbar(text);
}

namespace {

// What the sheet shows and changes while it is open; its buttons hold it weakly, the
// task that opened the sheet holds it until the sheet closes.
struct Sheet : std::enable_shared_from_this<Sheet> {
  chat::StickerSetInfo set;
  // Owned by the sheet's widgets, not by this struct, so it may be used only while `watch` says it
  // is shown.
  Gtk::Box* footer = nullptr;
  std::unique_ptr<WidgetWatch> watch;  // the footer, while the sheet shows
  Gtk::Widget* build(int height);
  void drawFooter();
};

Task<void> install(std::shared_ptr<Sheet> sheet) {
  // The button passes weak.lock(), which is null once the sheet is gone. Otherwise the parameter
  // keeps the sheet alive through the request.
  if (!sheet) co_return;
  auto api = chat::ChatStore::instance().api;
  try {
    // A missing api takes the same path as a refusal, so the user gets a message either way.
    if (!api) throw ApiException(0, api_errors::kOther);
    co_await api->installStickerSet(sheet->set.id);
  } catch (const ApiException& e) {
    if (Gtk::Widget* w = sheet->watch->shown()) snack(*w, e.message);
    co_return;
  }
  // Done before looking at the sheet: the server has changed the user's sets even if the sheet was
  // closed meanwhile.
  chat::StickerCache::invalidate();
  sheet->set.installed = true;
  if (sheet->watch->shown()) sheet->drawFooter();
}

Task<void> uninstall(std::shared_ptr<Sheet> sheet) {
  if (!sheet) co_return;
  auto api = chat::ChatStore::instance().api;
  if (!api) co_return;
  try {
    co_await api->uninstallStickerSet(sheet->set.id);
  } catch (const ApiException& e) {
    g_debug("stickers: removal failed: %s", e.message.c_str());
    // The flag is untouched, so the footer keeps its remove button and can be clicked again.
    co_return;
  }
  chat::StickerCache::invalidate();
  sheet->set.installed = false;
  if (sheet->watch->shown()) sheet->drawFooter();
}

// Replaces the button according to the set's flags; official is tested first, so such a set never
// offers adding or removing. weak_from_this() needs the sheet to be owned by a shared_ptr.
void Sheet::drawFooter() {
  kvClear(*footer);
  std::weak_ptr<Sheet> weak = weak_from_this();
  Gtk::Button* button = nullptr;
  if (set.isOfficial) {
    button = kvButton("官方贴纸,所有人都能用", "outlined", nullptr);
    button->set_sensitive(false);
  } else if (set.installed) {
    button = kvButton("移除这个贴纸包", "outlined", [weak] { detach(uninstall(weak.lock())); });
  } else {
    button = kvButton("添加 " + std::to_string(set.count) + " 张贴纸", "filled", [weak] { detach(install(weak.lock())); });
  }
  footer->pack_start(*Gtk::manage(button), Gtk::PACK_EXPAND_WIDGET);
  footer->show_all();
}

Gtk::Widget* Sheet::build(int height) {
  auto* col = page_kit::column(10);
  col->get_style_context()->add_class("kv-sticker-set-sheet");
  col->set_size_request(520, height);
  page_kit::padded(*col, 16, 14);
  auto* title = Gtk::make_managed<KvLabel>(set.title, brand::kvSans(16, {.color = KvRole::ink, .fontWeight = 600}));
  title->set_xalign(0);
  col->pack_start(*title, Gtk::PACK_SHRINK);
  auto* count = Gtk::make_managed<KvLabel>(std::to_string(set.count) + " 张" + (set.isOfficial ? " · 官方" : ""),
                                           brand::kvSans(12, {.color = KvRole::secondary}));
  count->set_xalign(0);
  col->pack_start(*count, Gtk::PACK_SHRINK);
  std::vector<Gtk::Widget*> cells;
  for (const chat::StickerItem& s : set.stickers) {
    auto* cell = Gtk::make_managed<Gtk::Box>();
    cell->set_size_request(88, 88);
    auto* image = stickerImage(s, 80);
    image->set_halign(Gtk::ALIGN_CENTER);
    image->set_valign(Gtk::ALIGN_CENTER);
    cell->pack_start(*image, Gtk::PACK_EXPAND_WIDGET);
    cells.push_back(cell);
  }
  // The grid takes the spare height and scrolls, which keeps the footer in view under a long set.
  col->pack_start(*page_kit::scroller(*grid(cells, 6)), Gtk::PACK_EXPAND_WIDGET);
  footer = page_kit::row(0);
  col->pack_start(*footer, Gtk::PACK_SHRINK);
  // Must exist before a button can be clicked: install() and uninstall() use it without a null
  // test.
  watch = std::make_unique<WidgetWatch>(*footer);
  drawFooter();
  col->show_all();
  return col;
}

}  // namespace

Task<void> showStickerSetSheet(Gtk::Widget& context, int64_t setId) {
  // The page may close while the set is fetched, so `context` is not used after that wait, only
  // what the watch returns.
  WidgetWatch page(context);
  auto api = chat::ChatStore::instance().api;
  auto sheet = std::make_shared<Sheet>();
  try {
    if (!api) throw ApiException(0, api_errors::kOther);
    sheet->set = co_await api->stickerSet(setId);
  } catch (const ApiException& e) {
    if (Gtk::Widget* w = page.shown()) snack(*w, e.status == 404 ? "这个贴纸包已经被作者删掉了" : e.message);
    co_return;
  }
  Gtk::Widget* shown = page.shown();
  if (shown == nullptr) co_return;
  Gtk::Widget* top = shown->get_toplevel();
  // Six tenths of the window's height: 900 gives 540, and without a window the assumed 600 gives
  // 360.
  const int height = int((top != nullptr ? top->get_allocated_height() : 600) * 0.6);
  // Builder and task named before the await (GCC 12 and temporaries inside co_await).
  std::function<Gtk::Widget*()> builder = [sheet, height] { return sheet->build(height); };
  Task<void> open = responsive::kvShowSheet(*shown, builder);
  co_await open;
}

}  // namespace stickers
