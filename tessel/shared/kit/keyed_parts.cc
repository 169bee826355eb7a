#include "shared/kit/keyed_parts.h"

#include <unordered_map>

namespace keyed {

void Parts::attach(Gtk::Box& box) {
  box_ = &box;
  shown_.clear();
}

void Parts::forget() {
  box_ = nullptr;
  shown_.clear();
}

size_t Parts::show(std::vector<Part> parts) {
  if (box_ == nullptr) return 0;
  std::unordered_map<std::string, size_t> old;
  for (size_t j = 0; j < shown_.size(); ++j) old.emplace(shown_[j].key, j);
  std::vector<char> kept(shown_.size(), 0);
  std::vector<Shown> next;
  next.reserve(parts.size());
  size_t built = 0;
  for (auto& p : parts) {
    auto it = old.find(p.key);
    const bool known = it != old.end() && !kept[it->second];
    if (known) {
      kept[it->second] = 1;
      Shown& was = shown_[it->second];
      if (was.print == p.print) {
        next.push_back(std::move(was));
        continue;
      }
      // The part's slot stays in the box; only what it holds is built again, so the
      // box and its other parts are not disturbed.
      Gtk::Widget* w = p.build();
      ++built;
      if (w == nullptr) {
        kept[it->second] = 0;  // nothing to show: its slot goes
        continue;
      }
      delete was.widget;
      was.widget = w;
      was.slot->pack_start(*was.widget, true, true);
      was.widget->show_all();
      was.print = std::move(p.print);
      next.push_back(std::move(was));
      continue;
    }
    Gtk::Widget* w = p.build();
    // A part with nothing to show takes no slot (and no spacing).
    if (w == nullptr) continue;
    auto* slot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    slot->pack_start(*w, true, true);
    box_->pack_start(*slot, p.expand, p.expand);
    slot->show_all();
    ++built;
    next.push_back(Shown{std::move(p.key), std::move(p.print), w, slot});
  }
  for (size_t j = 0; j < shown_.size(); ++j)
    if (!kept[j]) delete shown_[j].slot;
  // Moving a child resizes the box: only those out of place move.
  std::vector<Gtk::Widget*> now = box_->get_children();
  for (size_t i = 0; i < next.size(); ++i) {
    if (i < now.size() && now[i] == next[i].slot) continue;
    box_->reorder_child(*next[i].slot, static_cast<int>(i));
    now = box_->get_children();
  }
  shown_ = std::move(next);
  return built;
}

}  // namespace keyed
