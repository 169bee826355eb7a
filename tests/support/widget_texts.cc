/*
 * Answers what a widget tree shows through one walk that visits a widget before its children. Each
 * query passes a callback that collects what it wants.
 */
#include "support/widget_texts.h"

#include <functional>

namespace widget_texts {

namespace {
void walk(Gtk::Widget& w, const std::function<void(Gtk::Widget&)>& fn) {
  // Tests the widget's own visible flag, not whether it is mapped; a hidden widget also hides
  // everything below it.
  if (!w.get_visible()) return;
  fn(w);
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    // Collected first so that `fn` runs outside GTK's iteration; forall also yields internal
    // children.
    std::vector<Gtk::Widget*> children;
    gtk_container_forall(c->gobj(), [](GtkWidget* child, gpointer data) {
      static_cast<std::vector<Gtk::Widget*>*>(data)->push_back(Glib::wrap(child));
    }, &children);
    for (auto* child : children) walk(*child, fn);
  }
}
}  // namespace

std::vector<Gtk::Widget*> shown(Gtk::Widget& root) {
  std::vector<Gtk::Widget*> out;
  walk(root, [&](Gtk::Widget& w) { out.push_back(&w); });
  return out;
}

std::vector<std::string> texts(Gtk::Widget& root) {
  std::vector<std::string> out;
  walk(root, [&](Gtk::Widget& w) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&w)) out.push_back(l->get_text());
  });
  return out;
}

// Compares whole texts: "Pay" does not match a label reading "Pay now".
bool shows(Gtk::Widget& root, const std::string& text) {
  for (const auto& t : texts(root))
    if (t == text) return true;
  return false;
}

std::vector<Gtk::Widget*> ofClass(Gtk::Widget& root, const std::string& cls) {
  std::vector<Gtk::Widget*> out;
  walk(root, [&](Gtk::Widget& w) {
    if (w.get_style_context()->has_class(cls)) out.push_back(&w);
  });
  return out;
}

}  // namespace widget_texts
