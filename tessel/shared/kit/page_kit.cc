/*
 * Builds the common page parts out of managed widgets, which belong to the container they are
 * added to, so the returned pointers must be placed in one. The page builders put backBar() over
 * their body, and the bar finds its navigator only when the arrow is tapped. dial() is the one
 * asynchronous piece and reports failure through the given PageContext.
 */
#include "shared/kit/page_kit.h"

#include "runtime/navigator.h"
#include "runtime/url_launcher.h"
#include "shared/client/url_build.h"
#include "shared/kit/page_context.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_widgets.h"
#include "shared/kit/ui_bits.h"

namespace page_kit {

Gtk::Box* column(int spacing) { return make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing); }
Gtk::Box* row(int spacing) { return make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, spacing); }

Gtk::Widget* padded(Gtk::Widget& w, int h, int v) {
  w.set_margin_start(h);
  w.set_margin_end(h);
  w.set_margin_top(v);
  w.set_margin_bottom(v);
  return &w;
}

Gtk::ScrolledWindow* scroller(Gtk::Widget& child) {
  auto* s = make<Gtk::ScrolledWindow>();
  // Without sideways scrolling the child has to fit the width, so long labels inside should wrap.
  s->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  s->add(child);
  return s;
}

void replace(Gtk::Box& box, Gtk::Widget* w, bool expand) {
  kvClear(box);
  // The one flag serves as both expand and fill: true gives the widget all the spare room, false
  // its natural size.
  box.pack_start(*w, expand, expand);
  box.show_all();
}

Gtk::Widget* backBar(const std::string& title, std::vector<Gtk::Widget*> actions) {
  auto* bar = make<KvAppBar>(title, std::move(actions));
  auto* back = make<KvTap>();
  back->get_style_context()->add_class("kv-back");
  back->set_tooltip_text("返回");
  back->set_size_request(44, 44);
  back->set_valign(Gtk::ALIGN_CENTER);
  back->set_margin_start(4);
  back->add(*make<KvIcon>("arrow_back", 22, KvRole::ink));
  back->setOnTap([back] {
    // Looked up at the tap, because the bar stands on no navigator yet while it is being built.
    // Where none is found, the tap does nothing. The raw pointer is fine here because the button
    // itself holds this handler.
    if (auto* nav = navigator::of(*back)) detach(nav->maybePop());
  });
  bar->pack_start(*back, false, false);
  // pack_start puts the arrow after what the bar already holds; position 0 moves it to the front.
  bar->reorder_child(*back, 0);
  bar->show_all();
  return bar;
}

// Searches depth first and returns the first label with the title's style class, or null when
// there is none. The class is checked because labels among the actions could match by type alone.
KvLabel* titleOf(Gtk::Widget& w) {
  if (auto* l = dynamic_cast<KvLabel*>(&w); l && l->get_style_context()->has_class("kv-appbar-title")) return l;
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (auto* child : c->get_children())
      if (auto* found = titleOf(*child)) return found;
  return nullptr;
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

Gtk::Widget* failure(const std::string& message, std::function<void()> retry) {
  auto* box = column(12);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* l = make<KvLabel>(message, brand::kvSans(14, {KvRole::secondary, 400, {}}));
  l->set_line_wrap(true);
  // Breaks inside a word when it is too long for a line, as an address in an error message can be.
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_justify(Gtk::JUSTIFY_CENTER);
  l->set_xalign(0.5);
  box->pack_start(*l, false, false);
  auto* b = kvButton("重试", "outlined", std::move(retry));
  b->set_halign(Gtk::ALIGN_CENTER);
  box->pack_start(*b, false, false);
  return box;
}

KvPageScaffold* emptyPage(const std::string& title, const std::string& message) {
  KvPageOpts o;
  o.appBar = backBar(title);
  auto* empty = make<KvEmpty>(message);
  auto* page = make<KvPageScaffold>(*empty, o);
  page->get_style_context()->add_class("kv-placeholder-page");
  page->show_all();
  return page;
}

KvPageScaffold* simplePage(const std::string& title, Gtk::Widget& body) {
  KvPageOpts o;
  o.appBar = backBar(title);
  o.scrolls = true;
  auto* page = make<KvPageScaffold>(body, o);
  page->show_all();
  return page;
}

// The parameters are taken by value because the coroutine goes on after the caller's own strings
// may be gone.
Task<void> dial(PageContext ctx, std::string phone) {
  const std::string uri = "tel:" + url_build::encodeComponent(phone);
  bool opened = false;
  try {
    Task<bool> ask = url_launcher::canLaunch(uri);
    if (co_await ask) {
      Task<void> open = url_launcher::launch(uri);
      co_await open;
      // Set only after the launch has finished without throwing, so a refusal from canLaunch() and
      // an exception from either call both end at the snackbar with the number.
      opened = true;
    }
  } catch (...) {
    opened = false;
  }
  if (!opened) ctx.snack("请手动拨打 " + phone);
}

}  // namespace page_kit
