// The home's "+" sheet: social shortcuts; it only reports the choice, the home carries it out.
#pragma once

#include <optional>
#include <vector>

#include "runtime/task.h"

namespace Gtk {
class Widget;
}

enum class HomeComposeAction { scan, card, group, addContact };

namespace home_compose {

struct Row {
  const char* icon;
  bool outlined;
  const char* title;
  HomeComposeAction action;
};
// The sheet's rows in order; the scan row only when `showScan`.
std::vector<Row> rows(bool showScan);

// A bottom sheet on narrow windows, a dialog on wider ones: the chosen action, or none
// when dismissed.
Task<std::optional<HomeComposeAction>> showHomeComposeSheet(Gtk::Widget& context, bool showScan);

}  // namespace home_compose
