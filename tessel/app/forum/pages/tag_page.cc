/*
 * Lists the posts of one tag under a row of sort choices, with a floating button that opens the
 * composer. The current sort decides which kind of pager _make builds; changing it disposes the
 * old pager, starts a new one and redraws the whole body around it. A post returned by the
 * composer refreshes whichever pager is current at that moment.
 */
#include "app/forum/pages/tag_page.h"

#include "app/forum/api.h"
#include "app/forum/nav.h"
#include "app/forum/timeline.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace forum {

namespace {

// Each pair is the key given to _setSort and the label shown for it. The keys must be ones _make
// understands, where "top" is the special case.
const char* const kSorts[][2] = {{"top", "热门"}, {"new", "最新"}};

Gtk::Widget* composeFab(TagPage& page) {
  Gtk::Button* b = kvButton("", "filled", [&page] { detach(page._compose()); });
  if (Gtk::Widget* old = b->get_child()) b->remove(), delete old;
  b->add(*Gtk::make_managed<KvIcon>("edit", 22, KvRole::onPrimary));
  b->set_tooltip_text("发一条带这个话题的");
  b->get_style_context()->add_class("f-tag-compose");
  b->show_all();
  return b;
}

}  // namespace

TagPage::TagPage(PageContext ctx, std::string tag, std::string display)
    : KvPageScaffold(*page_kit::column(), [&] {
        // This runs before the members are set, so it reads the display parameter, which is moved
        // into display_ only afterwards. composeFab just stores the page reference for a later
        // tap.
        KvPageOpts o;
        o.maxWidth = 1080;
        o.appBar = page_kit::backBar("#" + display);
        o.fab = composeFab(*this);
        return o;
      }()),
      ctx_(std::move(ctx)),
      tag_(std::move(tag)),
      display_(std::move(display)),
      body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("forum-tag");
  pager_ = _make(sort_);
  detach(pager_->refresh());
  redraw();
  show_all();
}

TagPage::~TagPage() { pager_->dispose(); }

std::shared_ptr<FPostPager> TagPage::_make(const std::string& sort) {
  ForumApi& api = nav::forumApi();
  // A copy for the closures, so that loading a page does not reach back into the TagPage.
  const std::string tag = tag_;
  if (sort == "top")
    return forumPagePager<FPostPtr>([&api, tag](int64_t page) { return api.tagPosts(tag, "top", std::nullopt, page); });
  return forumCursorPager<FPostPtr>([&api, tag](std::optional<std::string> c) { return api.tagPosts(tag, "new", c); });
}

void TagPage::_setSort(const std::string& key) {
  if (key == sort_) return;
  sort_ = key;
  pager_->dispose();
  pager_ = _make(key);
  detach(pager_->refresh());
  redraw();
}

Task<void> TagPage::_compose() {
  const WeakGuard alive = life_.guard();
  Task<FPostPtr> composing = nav::openCompose(ctx_);
  const FPostPtr post = co_await std::move(composing);
  if (!post || !alive) co_return;
  // Holds the pager through the wait, since a change of sort or the page closing can drop pager_
  // meanwhile.
  std::shared_ptr<FPostPager> pager = pager_;
  co_await pager->refresh();
}

Gtk::Widget* TagPage::sortRow() {
  auto* row = page_kit::row(4);
  row->set_halign(Gtk::ALIGN_END);
  row->set_margin_end(12);
  row->set_margin_top(4);
  row->set_margin_bottom(4);
  for (const auto& [key, label] : kSorts) {
    const bool on = sort_ == key;
    const std::string k = key;
    auto* text = kit_bits::text(label, 13.5, on ? KvRole::accent : KvRole::secondary, on ? 700 : 400);
    auto* b = kit_bits::tap(*page_kit::padded(*text, 10, 6), [this, k] {
      // Out of the tap: the list that holds this button is replaced.
      Glib::signal_idle().connect_once([this, k, alive = life_.guard()] {
        // The page may have closed between the tap and the idle call.
        if (alive) _setSort(k);
      });
    }, std::string("f-tag-sort-") + key);
    row->pack_start(*b, Gtk::PACK_SHRINK);
  }
  row->show_all();
  return row;
}

void TagPage::redraw() {
  kvClear(body_);
  std::vector<std::function<Gtk::Widget*()>> header = {[this] { return sortRow(); }, [] { return kvDivider(); }};
  body_.pack_start(*Gtk::make_managed<ForumPostList>(ctx_, pager_, std::move(header), "这个话题下还没有帖子"),
                   Gtk::PACK_EXPAND_WIDGET);
  body_.show_all();
}

}  // namespace forum
