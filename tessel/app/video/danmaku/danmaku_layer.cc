/*
 * Ties the layer's state object to GTK. Player and danmaku signals, the allocated size and the
 * theme font go into the state; its `repaint` signal queues a draw, and its `ticking` signal adds
 * or removes the frame callback. listen() makes both controller connections anew for each player,
 * and the destructor cuts them because their handlers hold a bare pointer to the widget.
 */
#include "app/video/danmaku/danmaku_layer.h"

#include <gtk/gtk.h>

#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/player/kv_video_controller.h"

namespace video {

DanmakuLayer::DanmakuLayer(std::shared_ptr<KvVideoController> controller, DanmakuLayerState::Stopwatch stopwatch)
    : state_(std::move(stopwatch)), controller_(std::move(controller)) {
  get_style_context()->add_class("danmaku-layer");
  set_can_focus(false);
  set_has_window(false);  // no input window: taps go through to the frame's gestures
  set_hexpand(true);
  set_vexpand(true);
  state_.repaint.connect([this] { queue_draw(); });
  state_.ticking.connect([this](bool on) { ticker(on); });
  GtkSettings* settings = gtk_settings_get_default();
  // A change of size (DPI) with the same family changes every width too.
  auto fonts = +[](GObject*, GParamSpec*, gpointer self) {
    auto* layer = static_cast<DanmakuLayer*>(self);
    layer->readFont();
    layer->state_.onFonts();
  };
  fontName_ = g_signal_connect(settings, "notify::gtk-font-name", G_CALLBACK(fonts), this);
  fontDpi_ = g_signal_connect(settings, "notify::gtk-xft-dpi", G_CALLBACK(fonts), this);
  // The family goes in before listen(), which can place comments at once, and their widths depend
  // on it.
  readFont();
  listen();
}

DanmakuLayer::~DanmakuLayer() {
  // The settings object outlives the widget, so handlers left on it would be called with a
  // dangling pointer.
  GtkSettings* settings = gtk_settings_get_default();
  g_signal_handler_disconnect(settings, fontName_);
  g_signal_handler_disconnect(settings, fontDpi_);
  playerConn_.disconnect();
  danmakuConn_.disconnect();
  ticker(false);
}

void DanmakuLayer::setController(std::shared_ptr<KvVideoController> controller) {
  // Attaching the same player again would needlessly restart the clock and the sent count.
  if (controller == controller_) return;
  controller_ = std::move(controller);
  listen();
}

void DanmakuLayer::listen() {
  playerConn_.disconnect();
  danmakuConn_.disconnect();
  if (!controller_) return;
  playerConn_ = controller_->changed.connect([this] { state_.onPlayer(PlayerClockReport::of(*controller_)); });
  if (const auto& d = controller_->danmaku()) danmakuConn_ = d->changed.connect([this] { state_.onDanmaku(); });
  state_.attach(controller_->danmaku(), PlayerClockReport::of(*controller_));
}

void DanmakuLayer::ticker(bool on) {
  // A tick_ of 0 means no callback, so a repeated call neither adds a second one nor removes one
  // twice.
  if (on && !tick_) {
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      state_.onTick();
      return true;
    });
  } else if (!on && tick_) {
    if (gobj()) remove_tick_callback(tick_);  // a destroyed widget took its callbacks with it
    tick_ = 0;
  }
}

void DanmakuLayer::readFont() {
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  std::string family = "Sans";
  if (name) {
    PangoFontDescription* desc = pango_font_description_from_string(name);
    // The family belongs to `desc`, so it is copied before the free. "Sans Bold 11" gives "Sans";
    // the size is ignored, as the state works it out from the layer's height.
    if (const char* f = pango_font_description_get_family(desc); f && *f) family = f;
    pango_font_description_free(desc);
    g_free(name);
  }
  state_.setFontFamily(family);
}

void DanmakuLayer::on_size_allocate(Gtk::Allocation& a) {
  Gtk::DrawingArea::on_size_allocate(a);
  state_.layout(a.get_width(), a.get_height());
}

bool DanmakuLayer::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  state_.paint(cr->cobj(), get_allocated_width());
  return true;
}

}  // namespace video
