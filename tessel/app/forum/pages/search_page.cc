/*
 * Runs a submitted query against posts, people and tags at once and shows one of the three result
 * lists under a tab bar. The button, the Enter key and a non-blank starting query all go through
 * _search, which swaps in three new pagers, starts their first loads and ends in redraw. Redraw
 * empties slot_ and builds the view for tab_ on the pager already held, so changing tabs reuses
 * the loaded results.
 */
#include "app/forum/pages/search_page.h"

#include "app/forum/api.h"
#include "app/forum/common.h"
#include "app/forum/nav.h"
#include "app/forum/pages/people_page.h"
#include "app/forum/timeline.h"
#include "runtime/text.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace forum {

namespace {

// The back bar with the query field in the title's place and the search button.
KvPageOpts searchOpts(KvField* field, KvIconButton* go) {
  field->set_has_frame(false);
  field->get_style_context()->add_class("f-search-field");
  field->set_valign(Gtk::ALIGN_CENTER);
  go->set_tooltip_text("搜索");
  go->get_style_context()->add_class("f-search-go");
  // The title stays for what reads the page (hidden: the field takes its place).
  Gtk::Widget* bar = page_kit::backBar("搜索", {go});
  if (KvLabel* title = page_kit::titleOf(*bar)) {
    if (auto* row = dynamic_cast<Gtk::Box*>(title->get_parent())) {
      row->pack_start(*field, Gtk::PACK_EXPAND_WIDGET);
      // The field is already in this list, at its end, which leaves the title's index as it was.
      // In a row of back, title, button and field the title is at 1; moving the field to 1 pushes
      // the title to 2.
      std::vector<Gtk::Widget*> children = row->get_children();
      int at = 0;
      for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == title) at = int(i);
      row->reorder_child(*field, at);
      title->hide();
      // Without this the constructor's closing show_all would bring the hidden title back beside
      // the field.
      title->set_no_show_all(true);
    }
  }
  KvPageOpts o;
  o.maxWidth = 1080;
  o.appBar = bar;
  return o;
}

}  // namespace

ForumSearchPage::ForumSearchPage(PageContext ctx, std::string initialQuery)
    : ForumSearchPage(std::move(ctx), std::move(initialQuery), Gtk::make_managed<KvField>("搜帖子、人、话题"),
                      Gtk::make_managed<KvIconButton>("search", nullptr)) {}

// The public constructor delegates here because both widgets must exist before the base class is
// built: searchOpts puts them in the app bar, and the body then wires them up.
ForumSearchPage::ForumSearchPage(PageContext ctx, std::string initialQuery, KvField* field, KvIconButton* go)
    : KvPageScaffold(*page_kit::column(), searchOpts(field, go)),
      ctx_(std::move(ctx)),
      body_(static_cast<Gtk::Box&>(body())),
      field_(field) {
  // Only a submit searches: nothing while typing.
  go->setOnTap([this] { _search(field_->get_text()); });
  field_->signal_activate().connect([this] { _search(field_->get_text()); });
  get_style_context()->add_class("forum-search");
  field_->set_text(initialQuery);
  tabs_ = Gtk::make_managed<KvTabBar>(std::vector<std::string>{"帖子", "用户", "话题"}, 0, [this](int i) { selectTab(i); });
  body_.pack_start(*tabs_, Gtk::PACK_SHRINK);
  slot_ = page_kit::column();
  body_.pack_start(*slot_, Gtk::PACK_EXPAND_WIDGET);
  // slot_ must exist by now, since both ways end in redraw. Blanks are tested here too because
  // _search returns on them without drawing, which would leave the slot empty.
  if (!text::trim(initialQuery).empty()) _search(initialQuery);
  else redraw();
  show_all();
}

void ForumSearchPage::routePushed() {
  fFocusOnceShown(*field_);
}

ForumSearchPage::~ForumSearchPage() { disposeAll(); }

void ForumSearchPage::disposeAll() {
  if (posts_) posts_->dispose();
  if (users_) users_->dispose();
  if (tags_) tags_->dispose();
}

void ForumSearchPage::selectTab(int i) {
  if (i < 0 || i > 2 || i == tab_) return;
  tab_ = i;
  tabs_->setSelected(i);
  redraw();
}

void ForumSearchPage::_search(const std::string& typed) {
  const std::string q = text::trim(typed);
  if (q.empty()) return;
  query_ = q;
  // The old query's lists go now: their late replies are dropped.
  disposeAll();
  // The closures copy q, because later pages are asked for after this call has returned; api is
  // held by reference and must outlive the pagers.
  ForumApi& api = nav::forumApi();
  posts_ = forumPagePager<FPostPtr>([&api, q](int64_t page) { return api.searchPosts(q, page); });
  users_ = forumPagePager<VPerson>([&api, q](int64_t page) { return api.searchUsers(q, page); });
  tags_ = forumPagePager<FTrendingTag>([&api, q](int64_t page) { return api.searchTags(q, page); });
  detach(posts_->refresh());
  detach(users_->refresh());
  detach(tags_->refresh());
  redraw();
}

Gtk::Widget* ForumSearchPage::tagRow(size_t i) {
  const FTrendingTag& t = tags_->items().at(i);
  auto* words = page_kit::column(2);
  words->get_style_context()->add_class("f-search-tag");
  auto* title = kit_bits::text("#" + t.display, 15, KvRole::ink, 600, 1);
  title->set_xalign(0);
  words->pack_start(*title, Gtk::PACK_SHRINK);
  if (t.authors24h >= 1) {
    auto* sub = kit_bits::text("近 24 小时 " + std::to_string(t.authors24h) + " 人用过", 12, KvRole::secondary, 400, 1);
    sub->set_xalign(0);
    words->pack_start(*sub, Gtk::PACK_SHRINK);
  }
  PageContext ctx = ctx_;
  // Copied out, as t refers into the pager's items and the tap may come after those have changed.
  const std::string tag = t.tag, display = t.display;
  auto* row = kit_bits::rowTap(*page_kit::padded(*words, 16, 10), [ctx, tag, display] {
    nav::unawaitedOpen(nav::openTag(ctx, tag, display));
  });
  row->show_all();
  return row;
}

void ForumSearchPage::redraw() {
  kvClear(*slot_);
  Gtk::Widget* shown = nullptr;
  // query_ is empty only until the first submit, and _search fills it together with all three
  // pagers, so the branches below have a pager to show.
  if (query_.empty()) {
    shown = Gtk::make_managed<KvEmpty>("输入几个字,回车开始搜");
  } else if (tab_ == 0) {
    shown = Gtk::make_managed<ForumPostList>(ctx_, posts_, std::vector<std::function<Gtk::Widget*()>>{}, "没有搜到帖子");
  } else if (tab_ == 1) {
    shown = fPeopleList(ctx_, users_, "没有搜到人");
  } else {
    PagedListOpts o;
    o.emptyText = "没有搜到话题";
    o.dividers = true;
    o.itemBuilder = [this](size_t i) { return tagRow(i); };
    o.itemKey = [this](size_t i) { return lazy_list::RowKey{tags_->items().at(i).tag, 0}; };
    shown = Gtk::make_managed<PagedListView>(tags_, std::move(o));
  }
  slot_->pack_start(*shown, Gtk::PACK_EXPAND_WIDGET);
  slot_->show_all();
}

}  // namespace forum
