#include "app/shop/shop_ui.h"

#include <algorithm>

#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/responsive.h"

namespace shop_ui {

KvLabel* text(const std::string& s, double size, KvInk color, int weight, int lines) {
  auto* l = make<KvLabel>(s, brand::kvSans(size, {color, weight, {}}));
  l->align(0);
  if (lines == 1) {
    l->oneLine();
  } else if (lines > 1) {
    l->lines(lines);
  } else {
    l->set_line_wrap(true);
    l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  }
  return l;
}

KvLabel* money(const std::string& s, double size, KvInk color) {
  auto* l = make<KvLabel>(s, brand::kvMoney(size, {color}));
  l->align(0);
  return l;
}

Gtk::Box* row(int spacing) { return make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, spacing); }
Gtk::Box* column(int spacing) { return make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing); }

Gtk::Widget* padded(Gtk::Widget* w, int h, int v) {
  w->set_margin_start(h);
  w->set_margin_end(h);
  w->set_margin_top(v);
  w->set_margin_bottom(v);
  return w;
}

Gtk::Widget* spinner() {
  auto* s = make<Gtk::Spinner>();
  s->set_size_request(28, 28);
  s->start();
  s->set_halign(Gtk::ALIGN_CENTER);
  s->set_valign(Gtk::ALIGN_CENTER);
  s->set_margin_top(24);
  s->set_margin_bottom(24);
  return s;
}

Framed::Framed(Gtk::Widget& child, Look look) : look_(look) {
  pack_start(child, true, true);
  set_app_paintable(true);
}

bool Framed::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& p = kv_style::paletteOf(*this);
  cairo_t* c = cr->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  const double radius = std::min(look_.radius, h / 2);
  if (look_.fill) {
    brand_paint::roundedRect(c, 0, 0, w, h, radius);
    brand_paint::setColor(c, brand::resolve(*look_.fill, p), look_.fillOpacity);
    cairo_fill(c);
  }
  if (look_.line) {
    brand_paint::roundedRect(c, 0.5, 0.5, w - 1, h - 1, radius);
    brand_paint::setColor(c, brand::resolve(*look_.line, p), look_.lineOpacity);
    cairo_set_line_width(c, 1);
    if (look_.dashed) {
      const double dash[] = {4, 3};
      cairo_set_dash(c, dash, 2, 0);
    }
    cairo_stroke(c);
    cairo_set_dash(c, nullptr, 0, 0);
  }
  return Gtk::Box::on_draw(cr);
}

Gtk::Widget* tag(const std::string& s, KvInk color, bool filled) {
  auto* l = make<KvLabel>(s, brand::kvSans(10.5, {color, 500, {}}));
  padded(l, 5, 1);
  Framed::Look look;
  look.radius = 4;
  if (filled) {
    look.fill = color;
    look.fillOpacity = 0.12;
  } else {
    look.line = color;
    look.lineOpacity = 0.7;
  }
  auto* f = make<Framed>(*l, look);
  f->set_valign(Gtk::ALIGN_CENTER);
  f->set_halign(Gtk::ALIGN_START);
  return f;
}

Gtk::Widget* noticeBar(const std::string& icon, const std::string& s, KvRole color, std::optional<KvRole> fill,
                       std::optional<KvRole> textColor) {
  auto* r = row(8);
  auto* i = make<KvIcon>(icon, 16, color);
  i->set_valign(Gtk::ALIGN_START);
  r->pack_start(*i, false, false);
  r->pack_start(*text(s, 12.5, textColor.value_or(color), 400, 2), true, true);
  padded(r, 12, 8);
  Framed::Look look;
  look.fill = fill ? KvInk(*fill) : KvInk(color);
  look.fillOpacity = fill ? 1 : 0.1;
  auto* f = make<Framed>(*r, look);
  f->get_style_context()->add_class("shop-notice");
  return f;
}

Gtk::Widget* countBadge(int64_t count) {
  auto* l = make<KvLabel>(std::to_string(count < 1 ? 1 : count), brand::kvSans(10, {KvRole::page, 700, {}}));
  padded(l, 5, 0);
  Framed::Look look;
  look.fill = KvInk(KvRole::accent);
  look.radius = 8;
  auto* f = make<Framed>(*l, look);
  f->set_size_request(16, 16);
  f->get_style_context()->add_class("shop-count-badge");
  return f;
}

Gtk::Box* dashedBox(Gtk::Widget& child) {
  Framed::Look look;
  look.line = KvInk(KvRole::ink);
  look.lineOpacity = 0.3;
  look.dashed = true;
  return make<Framed>(child, look);
}

KvTap* tap(Gtk::Widget& child, std::function<void()> onTap, const std::string& cls) {
  auto* t = make<KvTap>(std::move(onTap));
  t->add(child);
  if (!cls.empty()) t->get_style_context()->add_class(cls);
  return t;
}

Gtk::EventBox* rowTap(Gtk::Widget& child, std::function<void()> onTap, const std::string& cls) {
  auto* box = make<Gtk::EventBox>();
  box->set_above_child(false);
  box->set_visible_window(false);
  box->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  box->add(child);
  box->signal_button_release_event().connect([onTap](GdkEventButton* e) {
    if (e->button == 1 && onTap) onTap();
    return true;
  });
  if (!cls.empty()) box->get_style_context()->add_class(cls);
  return box;
}

Gtk::Widget* struck(const std::string& s, double size) {
  auto* l = make<KvLabel>(s, brand::kvSans(size, {KvRole::tertiary}));
  l->set_markup("<s>" + Glib::Markup::escape_text(s) + "</s>");
  l->set_valign(Gtk::ALIGN_BASELINE);
  return l;
}

Gtk::Widget* appBar(const std::string& title, std::vector<Gtk::Widget*> actions) {
  auto* bar = make<KvAppBar>(title, std::move(actions));
  auto* back = make<KvTap>();
  back->get_style_context()->add_class("kv-back");
  back->set_tooltip_text("返回");
  back->set_size_request(44, 44);
  back->set_valign(Gtk::ALIGN_CENTER);
  back->set_margin_start(4);
  back->add(*make<KvIcon>("arrow_back", 22, KvRole::ink));
  back->setOnTap([back] {
    navigator::Navigator* nav = navigator::of(*back);
    if (!nav) nav = navigator::root();
    if (nav) detach(nav->maybePop());
  });
  bar->pack_start(*back, false, false);
  bar->reorder_child(*back, 0);
  bar->show_all();
  return bar;
}

Gtk::Widget* simplePage(const std::string& title, Gtk::Widget& body) {
  auto* scroll = make<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(body);
  KvPageOpts o;
  o.appBar = appBar(title);
  auto* page = make<KvPageScaffold>(*scroll, o);
  page->show_all();
  return page;
}

void snack(Gtk::Widget& w, const std::string& s, int ms) {
  overlay::Host* host = overlay::of(w);
  if (!host) host = overlay::root();
  if (!host) return;
  overlay::SnackOptions o;
  o.duration = std::chrono::milliseconds(ms);
  host->showSnackbar(s, o);
}

void push(Gtk::Widget& w, Gtk::Widget* page) {
  navigator::Navigator* nav = navigator::of(w);
  if (!nav) nav = navigator::root();
  if (!nav) return;
  detach(nav->push(page));
}

}  // namespace shop_ui
