/*
 * Builds a framed square around either the card's picture or its glyph; the address found in the
 * initialiser decides which, and all sizes follow from the side.
 */
#include "app/miniapp/miniapp_icon.h"

#include "app/miniapp/miniapp_glyph.h"
#include "shared/client/api_client.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"

MiniAppIcon::MiniAppIcon(const models::MiniAppCard& card, const ApiClient& client, int side)
    : picture_(container::miniAppPictureOf(card, client.baseUrl())) {
  get_style_context()->add_class("miniapp-icon");
  // Both the picture and the frame use this radius, so their corners agree: a side of 48 gives
  // 11.52.
  const double radius = 0.24 * side;
  Gtk::Widget* inner = nullptr;
  if (picture_) {
    KvImageOpts o;
    o.radius = radius;
    inner = Gtk::make_managed<KvImage>(*picture_, card.name, side, o);
  } else {
    glyph_ = container::miniAppGlyphOf(card);
    auto* l = Gtk::make_managed<KvLabel>(glyph_, brand::kvDisplay(0.42 * side, KvRole::secondary, 1.0));
    l->set_xalign(0.5);
    l->set_yalign(0.5);
    l->get_style_context()->add_class("miniapp-glyph");
    inner = l;
  }
  // One pixel stays free on each side for the frame's line: 46 inside a frame of 48.
  inner->set_size_request(side - 2, side - 2);
  kit_bits::Framed::Look look;
  look.fill = KvRole::surface;
  look.line = KvRole::hairline;
  look.radius = radius;
  auto* frame = Gtk::make_managed<kit_bits::Framed>(*inner, look);
  frame->set_size_request(side, side);
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  pack_start(*frame, false, false);
  show_all();
}
