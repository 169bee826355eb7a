// What a lazy list shows up to the end of its view: the rows built, their offsets and the
// scroll position, so that a change meant to leave them alone can be checked against it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/lazy_list.h"

namespace lazy_rows {

struct Shown {
  std::vector<Gtk::Widget*> widgets;  // null where a row is not built
  std::vector<int64_t> offsets;
  double scroll = 0;
  std::pair<size_t, size_t> visible;
};

inline Shown of(const lazy_list::LazyList& list) {
  Shown s;
  s.visible = list.visibleRange();
  for (size_t i = 0; i < s.visible.second; ++i) {
    s.widgets.push_back(list.rowWidget(i));
    s.offsets.push_back(list.rowOffset(i));
  }
  s.scroll = list.scrollOffset();
  return s;
}

// The rows that were built keep their widgets, every row its place, the view its position.
inline void expectKept(const Shown& before, const lazy_list::LazyList& list) {
  EXPECT_EQ(list.scrollOffset(), before.scroll);
  EXPECT_EQ(list.visibleRange(), before.visible);
  for (size_t i = 0; i < before.widgets.size(); ++i) {
    if (before.widgets[i] != nullptr) {
      EXPECT_EQ(list.rowWidget(i), before.widgets[i]) << "row " << i;
    }
    EXPECT_EQ(list.rowOffset(i), before.offsets[i]) << "row " << i;
  }
}

}  // namespace lazy_rows
