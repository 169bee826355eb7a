/*
 * Builds round avatars as overlays: a base child fills the circle, and a centred glyph or the
 * online dot lies on top. ChatAvatar has two forms, a picture or the Saved bookmark, and fill
 * builds either one. show updates the picture in place where it can and calls fill again only when
 * the form changes, leaving the online dot alone. Picture addresses pass through avatar::photoUrl,
 * which uses a replaceable resolver.
 */
#include "shared/kit/chat_avatar.h"

#include <cmath>
#include <utility>

#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_parts.h"

namespace avatar {
std::function<std::string(const std::string&)> rootResolve = [](const std::string& s) { return s; };

std::string photoUrl(const std::string& photo) {
  // An empty photo stays empty, and text starting with "http", which covers https too, is taken as
  // complete; only the rest goes to the resolver. An unset resolver leaves the path as it is.
  if (photo.empty() || photo.rfind("http", 0) == 0) return photo;
  return rootResolve ? rootResolve(photo) : photo;
}
}  // namespace avatar

namespace chat {
namespace {

// A filled circle of a palette role, the size of its box.
KvCanvas* disc(double size, KvRole role) {
  return Gtk::make_managed<KvCanvas>(int(size), int(size), [role](const auto& cr, int w, int h, const KvColors& p) {
    brand_paint::setColor(cr->cobj(), brand::roleColor(role, p));
    cr->arc(w / 2.0, h / 2.0, std::min(w, h) / 2.0, 0, 2 * M_PI);
    cr->fill();
  });
}

void centre(Gtk::Overlay& o, Gtk::Widget& w) {
  w.set_halign(Gtk::ALIGN_CENTER);
  w.set_valign(Gtk::ALIGN_CENTER);
  o.add_overlay(w);
}

}  // namespace

// Expects no base child and no mark in place. The picture branch does not reset mark_, so show
// clears it beforehand.
void ChatAvatar::fill(const std::string& title, const std::string& photo, bool saved) {
  saved_ = saved;
  if (saved) {
    url_.clear();
    picture_ = nullptr;
    add(*disc(size_, KvRole::accent));
    mark_ = Gtk::make_managed<KvIcon>("bookmark", std::round(size_ * 0.5), KvInk(KvColor::hex(0xFFFFFF)));
    centre(*this, *mark_);
  } else {
    url_ = avatar::photoUrl(photo);
    picture_ = Gtk::make_managed<KvImage>(url_, title, size_, KvImageOpts{.circle = true});
    add(*picture_);
  }
}

void ChatAvatar::show(const std::string& title, const std::string& photo, bool saved) {
  if (!saved && !saved_) {
    url_ = avatar::photoUrl(photo);
    picture_->setSource(url_, title);
    return;
  }
  if (saved && saved_) return;
  // Between the Saved chat's bookmark and a picture: the base is built anew.
  if (get_child()) remove();
  if (Gtk::Widget* mark = std::exchange(mark_, nullptr)) Gtk::Container::remove(*mark);
  fill(title, photo, saved);
  if (mark_) reorder_overlay(*mark_, 0);  // under the online dot
  show_all();
}

ChatAvatar::ChatAvatar(const std::string& title, const std::string& photo, double size, bool online, bool saved)
    : size_(size) {
  set_size_request(int(size), int(size));
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  fill(title, photo, saved);
  if (online) {
    // At size 40 the dot is 10.4 wide on an 11 px canvas: a page-coloured disc, then a green one
    // of radius 3.2, which leaves a 2 px ring. The max keeps the green radius from going negative
    // on very small avatars.
    const double d = size * 0.26;
    auto* dot = Gtk::make_managed<KvCanvas>(int(std::ceil(d)), int(std::ceil(d)), [d](const auto& cr, int, int, const KvColors& p) {
      brand_paint::setColor(cr->cobj(), p.page);
      cr->arc(d / 2, d / 2, d / 2, 0, 2 * M_PI);
      cr->fill();
      brand_paint::setColor(cr->cobj(), p.green);
      cr->arc(d / 2, d / 2, std::max(0.0, d / 2 - 2), 0, 2 * M_PI);
      cr->fill();
    });
    dot->set_halign(Gtk::ALIGN_END);
    dot->set_valign(Gtk::ALIGN_END);
    dot->get_style_context()->add_class("kv-online-dot");
    add_overlay(*dot);
  }
  show_all();
}

IconAvatar::IconAvatar(const std::string& icon, Gtk::Widget* child, double size, bool highlight) {
  set_size_request(int(size), int(size));
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  add(*disc(size, highlight ? KvRole::accentSoft : KvRole::hairline));
  // `highlight` colours the disc and the built-in icon; a supplied child keeps its own colours.
  Gtk::Widget* inner = child != nullptr
                           ? Gtk::manage(child)
                           : Gtk::make_managed<KvIcon>(icon, std::round(size * 0.46), highlight ? KvRole::accent : KvRole::secondary);
  centre(*this, *inner);
  show_all();
}

}  // namespace chat
