// The viewer's mute words: posts with any of them stay out of their recommendations. The
// list lives on the server; every change shows the list the server answers.
#pragma once

#include <gtkmm.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvIconButton;

namespace forum {

class MuteWordsPage : public KvPageScaffold {
 public:
  explicit MuteWordsPage(PageContext ctx);

  const std::optional<std::vector<std::string>>& words() const { return words_; }
  bool busy() const { return busy_; }
  KvIconButton& addButton() const { return *add_; }

  Task<void> _load();
  Task<void> _add();
  Task<void> _remove(std::string word);

 private:
  MuteWordsPage(PageContext ctx, KvIconButton* add);
  void redraw();
  // Runs a change whose answer is the whole list.
  Task<void> change(Task<std::vector<std::string>> call);

  PageContext ctx_;
  Gtk::Box& body_;
  KvIconButton* add_;
  std::optional<std::vector<std::string>> words_;
  std::exception_ptr error_;
  bool busy_ = false;
  LifeToken life_;
};

}  // namespace forum
