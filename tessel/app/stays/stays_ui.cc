/*
 * Builds GTK widgets and short-lived overlays for screens that need a title bar, a retry message,
 * a scroller, a snackbar or a yes/no question. The builders return managed widgets, so the
 * container they are packed into takes ownership. Both snack overloads end in snackOn, which works
 * on an overlay host looked up from a context widget at the time of the call. ask looks up its
 * host the same way and suspends until the dialog answers.
 */
#include "app/stays/stays_ui.h"

#include "runtime/navigator.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/responsive.h"
#include "shared/maps/map_ui.h"
#include "shared/start/channel_grid.h"

namespace stays_ui {

// Searches depth first, the widget itself before its children, and returns the first KvLabel
// carrying the stays-title class that appBar sets, or null when the tree has none.
KvLabel* titleOf(Gtk::Widget& w) {
  if (auto* l = dynamic_cast<KvLabel*>(&w); l && l->get_style_context()->has_class("stays-title")) return l;
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (auto* child : c->get_children())
      if (auto* found = titleOf(*child)) return found;
  return nullptr;
}

Gtk::Widget* appBar(const std::string& title, const std::string& channel) {
  auto* col = column();
  auto* bar = row(4);
  bar->set_size_request(-1, 56);
  auto* back = make<KvTap>();
  back->setOnTap([back] {
    // The navigator is looked up at tap time, from wherever the button then sits; without one the
    // tap does nothing.
    if (auto* nav = navigator::of(*back)) detach(nav->maybePop());
  });
  back->set_size_request(44, 44);
  back->set_valign(Gtk::ALIGN_CENTER);
  back->set_margin_start(4);
  back->add(*make<KvIcon>("arrow_back", 22, KvRole::ink));
  back->set_tooltip_text("返回");
  bar->pack_start(*back, false, false);
  auto* t = make<KvLabel>(title, brand::kvSans(18, {KvRole::ink, 600, {}}));
  // A long title is cut with an ellipsis instead of widening the bar.
  t->set_ellipsize(Pango::ELLIPSIZE_END);
  t->set_xalign(0);
  t->get_style_context()->add_class("stays-title");
  bar->pack_start(*t, true, true);
  col->pack_start(*bar, false, false);
  if (!channel.empty()) col->pack_start(*make<KvChannelBar>(channel), false, false);
  col->show_all();
  return col;
}

Gtk::Widget* spinner() { return map_ui::spinner(); }

Gtk::Widget* errorRetry(const std::string& message, std::function<void()> retry) {
  auto* box = column(12);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* l = small(message, 14);
  l->set_justify(Gtk::JUSTIFY_CENTER);
  l->set_xalign(0.5);
  box->pack_start(*l, false, false);
  auto* b = kvButton("重试", "outlined", std::move(retry));
  b->set_halign(Gtk::ALIGN_CENTER);
  box->pack_start(*b, false, false);
  return box;
}

Gtk::Box* column(int spacing) { return make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing); }
Gtk::Box* row(int spacing) { return make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, spacing); }

Gtk::ScrolledWindow* scroller(Gtk::Widget& child) {
  auto* s = make<Gtk::ScrolledWindow>();
  // There is no horizontal scrolling, so the child is laid out to the view's width and wrapped
  // labels can break.
  s->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  s->add(child);
  return s;
}

Gtk::Widget* padded(Gtk::Widget& w, int h, int v) {
  w.set_margin_start(h);
  w.set_margin_end(h);
  w.set_margin_top(v);
  w.set_margin_bottom(v);
  return &w;
}

void replace(Gtk::Box& box, Gtk::Widget* w, bool expand) {
  kvClear(box);
  box.pack_start(*w, expand, expand);
  // New GTK 3 widgets start hidden, so without this the packed widget would not appear.
  box.show_all();
}

void snack(Gtk::Widget& context, const StaySnack& s) { snack(context, s.text, s.ms); }

void snack(Gtk::Widget& context, const std::string& text, int ms, std::string action, std::function<void()> onAction) {
  snackOn(overlay::of(context), text, ms, std::move(action), std::move(onAction));
}

void snackOn(overlay::Host* host, const std::string& text, int ms, std::string action, std::function<void()> onAction) {
  // With no host the message is dropped silently, and onAction is not called.
  if (!host) return;
  overlay::SnackOptions o;
  o.duration = overlay::Ms(ms);
  o.actionLabel = std::move(action);
  o.onAction = std::move(onAction);
  host->showSnackbar(text, o);
}

Task<std::optional<bool>> ask(Gtk::Widget& context, const std::string& title, Gtk::Widget& content,
                              const std::string& no, const std::string& yes) {
  overlay::Host* host = overlay::of(context);
  // A missing host gives the same empty answer as a dismissal, so callers cannot tell the two
  // apart.
  if (!host) co_return std::nullopt;
  // Both buttons hold a copy of this slot, and closing it with false or true ends the wait below.
  Returns<bool> result;
  auto* noButton = kvButton(no, "text", [result] { result.close(false); });
  auto* yesButton = kvButton(yes, "filled", [result] { result.close(true); });
  auto* t = make<KvLabel>(title, brand::kvSans(18, {KvRole::ink, 600, {}}));
  t->set_xalign(0);
  auto* dialog = make<KvDialog>(t, content, std::vector<Gtk::Widget*>{noButton, yesButton});
  dialog->show_all();
  const overlay::DialogOptions o;
  auto shown = host->showDialog(dialog, result, o);
  co_return co_await std::move(shown);
}

}  // namespace stays_ui
