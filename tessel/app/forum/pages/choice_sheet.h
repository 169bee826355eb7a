// The forum's sheets of choices under a bold heading: the composer's poll duration and
// reply policy (the current row checked), and the report's reasons (a tall scrolling list).
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/task.h"

namespace forum {

struct SheetRow {
  std::string value, label;
  bool checked = false;
};

// The value of the tapped row, or none when dismissed. `tall`: a scrolling list 0.6 of
// the screen high.
Task<std::optional<std::string>> pickFromSheet(Gtk::Widget& context, std::string heading, std::vector<SheetRow> rows,
                                               bool tall = false);

}  // namespace forum
