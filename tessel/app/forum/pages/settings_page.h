// The viewer's forum settings (personalised recommendation, and the ways to mute words,
// bookmarks and the formula) and the page that shows the published ranking formula.
#pragma once

#include <gtkmm.h>

#include <exception>
#include <optional>

#include "app/forum/models.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvSwitch;

namespace forum {

class ForumSettingsPage : public KvPageScaffold {
 public:
  explicit ForumSettingsPage(PageContext ctx);

  const std::optional<bool>& personalize() const { return value_; }
  bool busy() const { return busy_; }
  // The switch as drawn now, or null where it is not drawn.
  KvSwitch* toggle() const { return switch_; }

  Task<void> _load();
  // Shows `value` at once and saves it; the server's answer, or the old value on a refusal.
  Task<void> _set(bool value);

 private:
  void redraw();

  PageContext ctx_;
  Gtk::Box* list_;
  KvSwitch* switch_ = nullptr;
  std::optional<bool> value_;
  std::exception_ptr error_;
  bool busy_ = false;
  LifeToken life_;
};

class ForumFormulaPage : public KvPageScaffold {
 public:
  explicit ForumFormulaPage(PageContext ctx);
  const std::optional<Json>& formula() const { return formula_; }
  Task<void> _load();

 private:
  void redraw();

  PageContext ctx_;
  Gtk::Box& body_;
  std::optional<Json> formula_;
  std::exception_ptr error_;
  LifeToken life_;
};

}  // namespace forum
