/*
 * Brings a GTK box in line with a list of keyed parts while rebuilding as little as possible.
 * show() reuses a widget whose key and print both match, builds the others, deletes the leftovers
 * and then fixes the order. attach() has to come first, as show() does nothing without a box.
 */
#include "app/group_cart/keyed_parts.h"

#include <unordered_map>

namespace group_cart {

void KeyedParts::attach(Gtk::Box& box) {
  box_ = &box;
  shown_.clear();
}

void KeyedParts::forget() {
  box_ = nullptr;
  shown_.clear();
}

size_t KeyedParts::show(std::vector<Part> parts) {
  if (box_ == nullptr) return 0;
  std::unordered_map<std::string, size_t> old;
  for (size_t j = 0; j < shown_.size(); ++j) old.emplace(shown_[j].key, j);
  std::vector<char> kept(shown_.size(), 0);
  std::vector<Shown> next;
  next.reserve(parts.size());
  size_t built = 0;
  for (auto& p : parts) {
    auto it = old.find(p.key);
    // A widget is reused once; a second part with the same key is built anew.
    if (it != old.end() && !kept[it->second] && shown_[it->second].print == p.print) {
      kept[it->second] = 1;
      next.push_back(std::move(shown_[it->second]));
      continue;
    }
    Gtk::Widget* w = p.build();
    box_->pack_start(*w, p.expand, p.expand);
    w->show_all();
    ++built;
    next.push_back(Shown{std::move(p.key), std::move(p.print), w});
  }
  for (size_t j = 0; j < shown_.size(); ++j)
    if (!kept[j]) delete shown_[j].widget;
  // Moving a child resizes the box: only those out of place move.
  std::vector<Gtk::Widget*> now = box_->get_children();
  for (size_t i = 0; i < next.size(); ++i) {
    if (i < now.size() && now[i] == next[i].widget) continue;
    box_->reorder_child(*next[i].widget, static_cast<int>(i));
    // A move shifts the children after it, so positions are read again.
    now = box_->get_children();
  }
  shown_ = std::move(next);
  return built;
}

}  // namespace group_cart
