// The viewer's own bookmarked posts, private to them; asks for sign-in first.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/forum/pages/post_list.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace forum {

class BookmarksPage : public KvPageScaffold {
 public:
  explicit BookmarksPage(PageContext ctx);
  ~BookmarksPage() override;
  const std::shared_ptr<FPostPager>& pager() const { return pager_; }

 private:
  void redraw();

  PageContext ctx_;
  Gtk::Box& body_;
  std::shared_ptr<FPostPager> pager_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace forum
