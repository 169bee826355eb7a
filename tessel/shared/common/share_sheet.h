// The one sheet of choices under a title that the video, music and forum shares (and the
// video card menu) draw: the title on one line, a divider, a row per choice.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/task.h"

namespace common {

struct SheetChoice {
  std::string value;  // what the sheet gives back
  std::string icon;   // a Material icon name
  std::string label;
  bool destructive = false;  // icon and label in red
  bool outlined = false;     // the icon's outlined form
};

// The rows of a share sheet in order: "chat", "forum" (only when the server enabled the
// forum channel), "link", "other"; and their values.
std::vector<SheetChoice> shareRows();
std::vector<std::string> shareChoices();

// Opens the sheet over `context`'s overlay (an empty title: no heading); the chosen value,
// or none when dismissed.
Task<std::optional<std::string>> kvShowSheetForShare(Gtk::Widget& context, std::string title,
                                                     std::vector<SheetChoice> rows);

}  // namespace common
