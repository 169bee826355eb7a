// The posts of one tag, by heat (page numbers) or newest first (cursors), with a button
// that starts a post.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/forum/pages/post_list.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace forum {

class TagPage : public KvPageScaffold {
 public:
  // `tag` goes to the server, `display` is shown.
  TagPage(PageContext ctx, std::string tag, std::string display);
  ~TagPage() override;

  const std::string& sort() const { return sort_; }
  const std::shared_ptr<FPostPager>& pager() const { return pager_; }

  // "top": numbered pages; anything else: the newest by cursor.
  std::shared_ptr<FPostPager> _make(const std::string& sort);
  // The same sort does nothing; another starts a fresh list at once.
  void _setSort(const std::string& key);
  // The composer, empty; a post it returns reloads the list.
  Task<void> _compose();

 private:
  void redraw();
  Gtk::Widget* sortRow();

  PageContext ctx_;
  std::string tag_, display_;
  std::string sort_ = "top";
  std::shared_ptr<FPostPager> pager_;
  Gtk::Box& body_;
  LifeToken life_;
};

}  // namespace forum
