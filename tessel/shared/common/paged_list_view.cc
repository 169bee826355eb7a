/*
 * Draws a pager's state as a lazily built list. A notification schedules redraw_, which calls
 * rebuild(); that turns the state into parallel vectors of row builders and keys, and the list
 * calls a builder when it needs that row. Nearing the end or pulling down starts a load on the
 * pager, whose notifications lead back to rebuild().
 */
#include "shared/common/paged_list_view.h"

#include <utility>

#include "runtime/idle_redraw.h"
#include "shared/common/common.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"

namespace {

// What the tail shows, by the first rule that holds.
enum class Tail { retry, loading, blank, end };

Gtk::Widget* centred(Gtk::Widget& w, int top, int bottom) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  w.set_halign(Gtk::ALIGN_CENTER);
  box->pack_start(w, false, false);
  box->set_margin_top(top);
  box->set_margin_bottom(bottom);
  return box;
}

}  // namespace

PagedListView::PagedListView(std::shared_ptr<PagerFace> pager, PagedListOpts o)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), pager_(std::move(pager)), o_(std::move(o)) {
  get_style_context()->add_class("paged-list");
  // The bounds check and the empty box give the list a widget even for an index past rows_ or a
  // builder that returns null.
  list_ = Gtk::make_managed<lazy_list::LazyList>(0, [this](size_t i) {
    Gtk::Widget* w = i < rows_.size() ? rows_[i]() : nullptr;
    if (w == nullptr) w = Gtk::make_managed<Gtk::Box>();
    w->show_all();
    return w;
  }, 72);
  list_->setCachedScrolling(o_.cachedScrolling);
  list_->setEndThreshold(kMoreWithin);
  // Asked whenever the end is near, also after rows change; a failed page waits for the
  // user's own scroll (or the tail's button), so an offline list does not ask for ever.
  list_->moreMayCome = [this] {
    const bool can = pager_->loaded() && !pager_->done() && !pager_->loading();
    return can && (!pager_->moreError() || userScrolled_);
  };
  list_->reachedEnd.connect([this] {
    // Cleared before the load starts, so if this page fails, moreMayCome stays false until the
    // user scrolls again.
    userScrolled_ = false;
    detach(pager_->more());
  });
  list_->userMoved.connect([this] { userScrolled_ = true; });
  pull_ = Gtk::make_managed<KvPullRefresh>(*list_, [this] { detach(pager_->refresh()); });
  pull_->set_no_show_all(true);  // only once the first page is in
  pack_start(*pull_, false, false);
  pack_start(*list_, true, true);
  // Never rebuilt inside the click of a row it replaces (the tail's button); before the
  // paint, as at idle it starves behind a playing video's frames.
  redraw_ = std::make_unique<IdleRedraw>([this] { rebuild(); }, IdleRedraw::Turn::beforePaint);
  changed_ = pager_->notifier().connect([this] { redraw_->schedule(); });
  show_all();
  rebuild();
}

// The pager is shared and can outlive this view; a later notification would otherwise reach a
// destroyed redraw_.
PagedListView::~PagedListView() { changed_.disconnect(); }

// Before the first page the key is left unhandled, so it goes on to the base class or the page's
// own handler.
bool PagedListView::handleKey(const GdkEventKey* e) { return pager_->loaded() && pull_->handleKey(e); }

bool PagedListView::on_key_press_event(GdkEventKey* e) { return handleKey(e) || Gtk::Box::on_key_press_event(e); }

Gtk::Widget* PagedListView::itemRow(size_t i) {
  Gtk::Widget* row = o_.itemBuilder(i);
  // The line belongs to the row below it, so the first row has none and none trails the last.
  if (!o_.dividers || i == 0) return row;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  Gtk::Widget* line = kvDivider();
  line->set_margin_start(18);
  line->set_margin_end(18);
  box->pack_start(*line, false, false);
  box->pack_start(*row, false, false);
  return box;
}

Gtk::Widget* PagedListView::tail() {
  const auto moreError = pager_->moreError();
  Gtk::Widget* w = nullptr;
  if (moreError) {
    auto* retry = kvButton(common::videoErrorText(std::make_exception_ptr(*moreError)) + ",点这里重试", "text", [this] {
      // At the end of the list more() returns without loading, so a failure shown there came from
      // a refresh and only refresh() can retry it. Otherwise more() goes on from the cursor that
      // was kept.
      detach(pager_->done() ? pager_->refresh() : pager_->more());
    });
    retry->get_style_context()->add_class("paged-retry");
    w = centred(*retry, 8, 24);
  } else if (pager_->loading()) {
    auto* spin = Gtk::make_managed<Gtk::Spinner>();
    spin->set_size_request(20, 20);
    spin->start();
    spin->get_style_context()->add_class("paged-loading");
    w = centred(*spin, 14, 24);
  } else if (!pager_->done() || pager_->count() == 0) {
    // Idle with further pages to come, or an empty list, where the end text would only repeat the
    // empty view.
    w = kvGap(16 + 24);
  } else {
    auto* end = kit_bits::text("没有更多了", 11, KvRole::secondary);
    end->get_style_context()->add_class("paged-end");
    w = centred(*end, 14, 24);
  }
  w->get_style_context()->add_class("paged-tail");
  return w;
}

void PagedListView::rebuild() {
  // Rows keyed with pass_ get a new version at each rebuild and so are built anew; those with a
  // fixed version, such as the first spinner, keep their widget and its animation.
  ++pass_;
  std::vector<std::function<Gtk::Widget*()>> rows;
  std::vector<lazy_list::RowKey> keys;
  for (size_t h = 0; h < o_.header.size(); ++h) {
    rows.push_back(o_.header[h]);
    keys.push_back({std::string("h").append(std::to_string(h)), pass_});
  }
  const bool loaded = pager_->loaded();
  if (loaded && !pull_->get_visible()) pull_->show_all();
  if (!loaded) pull_->hide();
  // Runs after success and failure alike, so the pull indicator cannot stay on once no load is
  // running.
  if (!pager_->loading()) pull_->setRefreshing(false);
  if (!loaded) {
    // Before the first page: the spinner, or the failure with its retry; no tail.
    const auto error = pager_->error();
    if (error) {
      // The error is copied into the builder because the row may be built later, when a new load
      // has already cleared the pager's own.
      rows.push_back([this, e = *error] {
        return common::videoErrorView(std::make_exception_ptr(e), [this] { detach(pager_->refresh()); });
      });
      keys.push_back({"first-error", pass_});
    } else {
      rows.push_back([] {
        Gtk::Widget* s = page_kit::spinner();
        s->get_style_context()->add_class("paged-first-loading");
        return s;
      });
      keys.push_back({"first-loading", 0});
    }
  } else {
    if (pager_->count() == 0) {
      rows.push_back([text = o_.emptyText] {
        auto* empty = Gtk::make_managed<KvEmpty>(text, BrandArt::bowl);
        empty->set_margin_top(24);
        empty->get_style_context()->add_class("paged-empty");
        return empty;
      });
      keys.push_back({"empty", 0});
    } else if (o_.listBuilder) {
      for (PagedRow& r : o_.listBuilder()) {
        rows.push_back(std::move(r.build));
        keys.push_back({std::string("r:").append(r.key.key), r.key.version});
      }
    } else {
      for (size_t i = 0; i < pager_->count(); ++i) {
        // Without itemKey the index is the identity, which says nothing about changed content, so
        // pass_ forces the row to be rebuilt each time.
        lazy_list::RowKey k = o_.itemKey ? o_.itemKey(i) : lazy_list::RowKey{std::to_string(i), pass_};
        rows.push_back([this, i] { return itemRow(i); });
        // The lowest bit records whether the row has a divider. An item at version 3 has 6 at the
        // top and 7 once another is inserted above it, so it is rebuilt with its line although its
        // own version is unchanged.
        keys.push_back({std::string("i:").append(k.key), k.version * 2 + (i > 0 && o_.dividers ? 1 : 0)});
      }
    }
    rows.push_back([this] { return tail(); });
    keys.push_back({"tail", pass_});
  }
  // The list's builder looks rows up in rows_ by index, so the new builders must be in place
  // before the new keys are handed over.
  rows_ = std::move(rows);
  list_->setKeyedRows(std::move(keys));
}
