// One query searched at once over posts, people and tags, in three tabs. A search starts
// only on submit; a new one drops the old query's lists with their late replies.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/forum/pages/people_state.h"
#include "app/forum/pages/post_list.h"
#include "runtime/navigator.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;
class KvIconButton;
class KvTabBar;

namespace forum {

using FTagPager = CursorPager<FTrendingTag>;

class ForumSearchPage : public KvPageScaffold, public navigator::RouteAware {
 public:
  ForumSearchPage(PageContext ctx, std::string initialQuery = "");
  ~ForumSearchPage() override;

  const std::string& query() const { return query_; }
  int tab() const { return tab_; }
  void selectTab(int i);
  KvField& field() const { return *field_; }
  const std::shared_ptr<FPostPager>& posts() const { return posts_; }
  const std::shared_ptr<FPeoplePager>& users() const { return users_; }
  const std::shared_ptr<FTagPager>& tags() const { return tags_; }

  // Trims `text`; blanks change nothing, else the three lists start over for it.
  void _search(const std::string& text);
  void routePushed() override;

 private:
  ForumSearchPage(PageContext ctx, std::string initialQuery, KvField* field, KvIconButton* go);
  void redraw();
  void disposeAll();
  Gtk::Widget* tagRow(size_t i);

  PageContext ctx_;
  Gtk::Box& body_;
  KvField* field_ = nullptr;
  KvTabBar* tabs_ = nullptr;
  Gtk::Box* slot_ = nullptr;
  int tab_ = 0;
  std::string query_;
  std::shared_ptr<FPostPager> posts_;
  std::shared_ptr<FPeoplePager> users_;
  std::shared_ptr<FTagPager> tags_;
};

}  // namespace forum
