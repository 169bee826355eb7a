// A bot's inline keyboard under its message: rows of equal-width buttons, a mark for
// link and mini-app buttons, and one press at a time with a spinner on the pressed one.
// The press holds only a weak reference to the keyboard: the list may drop the row
// while the screen is still handling it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/chat/ui/row_rules.h"
#include "runtime/task.h"

namespace chat {

class InlineKeyboard : public Gtk::Box {
 public:
  using Press = std::function<Task<void>(Json button)>;
  InlineKeyboard(row_rules::KeyboardRows rows, Press onPress);
  ~InlineKeyboard() override;
  // A tap on button `index` of row `row` (the buttons call it).
  void press(size_t row, size_t index);
  std::optional<std::pair<size_t, size_t>> busy() const;
  Gtk::Widget* button(size_t row, size_t index) const;

 private:
  struct State;
  static Task<void> run(std::weak_ptr<State> weak, size_t row, size_t index, Json button, Press onPress);
  void redraw();
  std::shared_ptr<State> state_;
  row_rules::KeyboardRows rows_;
  Press onPress_;
  std::vector<std::vector<Gtk::Widget*>> buttons_;
};

}  // namespace chat
