// The forum's discovery screen: the way into search, the trending tags with their author
// counts and the link to the published ranking.
#pragma once

#include <gtkmm.h>

#include <exception>
#include <optional>
#include <vector>

#include "app/forum/models.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvPullRefresh;

namespace forum {

class ExplorePage : public KvPageScaffold {
 public:
  explicit ExplorePage(PageContext ctx);

  const std::optional<std::vector<FTrendingTag>>& tags() const { return tags_; }
  const std::exception_ptr& error() const { return error_; }
  // A failure keeps the tags already shown.
  Task<void> _load();

 private:
  void redraw();
  Gtk::Widget* tagRow(size_t i);

  PageContext ctx_;
  Gtk::Box* list_;
  KvPullRefresh* pull_;
  std::optional<std::vector<FTrendingTag>> tags_;
  std::optional<WallTime> updatedAt_;
  std::exception_ptr error_;
  LifeToken life_;
};

}  // namespace forum
