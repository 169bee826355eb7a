// The earlier texts of an edited post, oldest first, each with its time. Read-only.
#pragma once

#include <gtkmm.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/forum/models.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace forum {

class EditsPage : public KvPageScaffold {
 public:
  EditsPage(PageContext ctx, std::string pid);

  const std::optional<std::vector<FEdit>>& edits() const { return edits_; }
  std::exception_ptr error() const { return error_; }
  Task<void> _load();

 private:
  void redraw();

  LifeToken life_;
  PageContext ctx_;
  std::string pid_;
  Gtk::Box& body_;
  std::optional<std::vector<FEdit>> edits_;
  std::exception_ptr error_;
};

}  // namespace forum
