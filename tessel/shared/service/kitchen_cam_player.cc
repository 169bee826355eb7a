#include "shared/service/kitchen_cam_player.h"

#include <pangomm.h>

struct KitchenCamPlayer::Controller {};

KitchenCamPlayer::KitchenCamPlayer(std::string url) : url_(std::move(url)) {
  get_style_context()->add_class("kitchen-cam-player");
  set_hexpand(true);
  open();
}

KitchenCamPlayer::~KitchenCamPlayer() { release(); }

void KitchenCamPlayer::setUrl(const std::string& url) {
  if (url == url_) return;
  release();
  ready_ = false;
  url_ = url;
  open();
}

void KitchenCamPlayer::open() {}

void KitchenCamPlayer::release() { controller_.reset(); }

void KitchenCamPlayer::get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const {
  min = nat = width * 9 / 16;
}

bool KitchenCamPlayer::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  cr->set_source_rgb(0, 0, 0);
  cr->rectangle(0, 0, w, h);
  cr->fill();
  cr->set_source_rgb(1, 1, 1);
  auto icon = create_pango_layout("videocam_off");
  icon->set_font_description(Pango::FontDescription("Material Icons 36px"));
  auto text = create_pango_layout(kNotice);
  text->set_width(static_cast<int>((w - 32) * PANGO_SCALE));
  text->set_alignment(Pango::ALIGN_CENTER);
  text->set_wrap(Pango::WRAP_WORD_CHAR);
  text->set_font_description(Pango::FontDescription("Noto Sans CJK SC 13px"));
  int iw, ih, tw, th;
  icon->get_pixel_size(iw, ih);
  text->get_pixel_size(tw, th);
  const double top = (h - ih - 10 - th) / 2;
  cr->move_to((w - iw) / 2, top);
  icon->show_in_cairo_context(cr);
  cr->move_to(16, top + ih + 10);
  text->show_in_cairo_context(cr);
  return true;
}
