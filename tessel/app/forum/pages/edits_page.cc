/*
 * Fetches the stored revisions of one post and draws them as a column of cards. The constructor
 * draws the waiting state and then starts the load; when the load ends, it records either a list
 * or an exception and has the page drawn again. Drawing reads just those two fields, so what is on
 * screen follows from them. The fetch is detached and may outlast the page, so code resumed after
 * it checks a life guard before touching members.
 */
#include "app/forum/pages/edits_page.h"

#include "app/forum/api.h"
#include "app/forum/nav.h"
#include "shared/common/common.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace forum {

using page_kit::make;

EditsPage::EditsPage(PageContext ctx, std::string pid)
    : KvPageScaffold(*page_kit::column(), [] {
        // The base class needs its options before the members exist, so a lambda called on the
        // spot builds them without using the page.
        KvPageOpts o;
        o.maxWidth = 720;
        o.appBar = page_kit::backBar("编辑历史");
        return o;
      }()),
      ctx_(std::move(ctx)),
      pid_(std::move(pid)),
      body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("f-edits-page");
  redraw();
  show_all();
  detach(_load());
}

// Takes the guard before suspending, because afterwards `this` may be gone. A failure is kept as
// an exception pointer for the error view, and edits_ stays unset.
Task<void> EditsPage::_load() {
  const WeakGuard alive = life_.guard();
  std::vector<FEdit> got;
  try {
    Task<std::vector<FEdit>> loading = nav::forumApi().edits(pid_);
    got = co_await std::move(loading);
  } catch (const std::exception&) {
    if (!alive) co_return;
    error_ = std::current_exception();
    redraw();
    co_return;
  }
  if (!alive) co_return;
  edits_ = std::move(got);
  redraw();
}

// Picks one of three views: the list once edits_ is set, else the error view if error_ is set,
// else the spinner. An empty list counts as loaded.
void EditsPage::redraw() {
  if (!edits_) {
    if (!error_) {
      page_kit::replace(body_, page_kit::spinner());
    } else {
      const WeakGuard alive = life_.guard();
      page_kit::replace(body_, common::videoErrorView(error_, [this, alive] {
                          if (!alive) return;
                          // With error_ cleared and edits_ still unset, redraw falls to the
                          // spinner.
                          error_ = nullptr;
                          redraw();
                          detach(_load());
                        }));
    }
    body_.show_all();
    return;
  }
  auto* col = page_kit::column(12);
  col->set_margin_start(16);
  col->set_margin_end(16);
  col->set_margin_top(12);
  auto* intro = kit_bits::text("每次改动前的正文都留着,从旧到新。", 12.5, KvRole::secondary);
  intro->align(0);
  col->pack_start(*intro, Gtk::PACK_SHRINK);
  if (edits_->empty()) col->pack_start(*make<KvEmpty>("这条帖子没有改过", BrandArt::bowl), Gtk::PACK_SHRINK);
  for (const FEdit& e : *edits_) {
    auto* card = page_kit::column(6);
    // An edit without a time gets no time line, just its text.
    if (e.createdAt) {
      auto* when = kit_bits::text(common::vDateTime(*e.createdAt), 12, KvRole::tertiary);
      when->align(0);
      when->get_style_context()->add_class("f-edit-time");
      card->pack_start(*when, Gtk::PACK_SHRINK);
    }
    auto* text = kit_bits::text(e.text, 15, KvRole::ink);
    text->align(0);
    text->set_selectable(true);
    text->get_style_context()->add_class("f-edit-text");
    card->pack_start(*text, Gtk::PACK_SHRINK);
    // The margins are on the child that Framed wraps, so they act as padding between the outline
    // and the text.
    card->set_margin_start(14);
    card->set_margin_end(14);
    card->set_margin_top(12);
    card->set_margin_bottom(12);
    kit_bits::Framed::Look look;
    look.line = KvRole::hairline;
    look.radius = 12;
    auto* framed = make<kit_bits::Framed>(*card, look);
    framed->get_style_context()->add_class("f-edit-card");
    col->pack_start(*framed, Gtk::PACK_SHRINK);
  }
  col->pack_start(*kvGap(32), Gtk::PACK_SHRINK);
  page_kit::replace(body_, page_kit::scroller(*col));
  body_.show_all();
}

}  // namespace forum
