/*
 * Lets a signed-in user list, add and remove words, with the server's answer as the source of what
 * is shown. Adding and removing first ask in a dialog, then both run through one shared step that
 * marks the page busy, awaits the call and stores the returned list. Drawing rebuilds the body
 * from the sign-in state, the list, the error and the busy mark. Signed-out users get a login
 * gate, and loading starts once that gate reports back.
 */
#include "app/forum/pages/mute_words_page.h"

#include "app/forum/api.h"
#include "app/forum/common.h"
#include "app/forum/nav.h"
#include "app/forum/pages/settings_state.h"
#include "app/session.h"
#include "runtime/text.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace forum {

namespace {

// Puts the button into the app bar options, which the base class takes in its constructor.
KvPageOpts withAdd(KvIconButton* add) {
  add->set_tooltip_text("加一个");
  add->get_style_context()->add_class("f-mute-add");
  KvPageOpts o;
  o.appBar = page_kit::backBar("屏蔽词", {add});
  return o;
}

}  // namespace

// Creates the button first and passes it on, since both the base class options and add_ need the
// same widget. It starts without a handler because the page it would call isn't built yet.
MuteWordsPage::MuteWordsPage(PageContext ctx) : MuteWordsPage(std::move(ctx), Gtk::make_managed<KvIconButton>("add", nullptr)) {}

MuteWordsPage::MuteWordsPage(PageContext ctx, KvIconButton* add)
    : KvPageScaffold(*page_kit::column(), withAdd(add)), ctx_(std::move(ctx)), body_(static_cast<Gtk::Box&>(body())), add_(add) {
  add_->setOnTap([this] { detach(_add()); });
  get_style_context()->add_class("forum-mute-words");
  if (ctx_.api().signedIn()) detach(_load());
  redraw();
  show_all();
}

// A failure leaves words_ untouched, so the error view appears only if no list was loaded before.
Task<void> MuteWordsPage::_load() {
  const WeakGuard alive = life_.guard();
  Task<std::vector<std::string>> loading = nav::forumApi().muteWords();
  try {
    std::vector<std::string> got = co_await std::move(loading);
    if (!alive) co_return;
    words_ = std::move(got);
    error_ = nullptr;
  } catch (...) {
    if (!alive) co_return;
    error_ = std::current_exception();
  }
  redraw();
}

// Callers check busy_ and that the page is alive before starting a call. busy_ is set and drawn
// before the wait, which greys out the remove buttons. On success the answer replaces the whole
// list, with no local insert or erase; on failure the old list stays.
Task<void> MuteWordsPage::change(Task<std::vector<std::string>> call) {
  const WeakGuard alive = life_.guard();
  busy_ = true;
  redraw();
  std::exception_ptr other;
  try {
    std::vector<std::string> got = co_await std::move(call);
    if (alive) words_ = std::move(got);
  } catch (const ApiException& e) {
    if (alive) common::fToast(*this, e.message);
  } catch (...) {
    // Held back rather than thrown here, so that busy_ is cleared and the page redrawn before the
    // error goes on to the caller.
    other = std::current_exception();
  }
  if (alive) {
    busy_ = false;
    redraw();
  }
  if (other) std::rethrow_exception(other);
}

Task<void> MuteWordsPage::_add() {
  // A list that hasn't loaded counts as 0 words. redraw uses the same test for the button's
  // sensitivity.
  if (busy_ || !mute_words::canAdd(words_ ? words_->size() : 0, busy_)) co_return;
  const WeakGuard alive = life_.guard();
  common::PromptOpts o;
  o.hint = "带这个词的帖子不进你的推荐";
  o.ok = "确定";
  o.validate = [](const std::string& typed) { return mute_words::refusal(typed); };
  Task<std::optional<std::string>> asking = common::vPrompt(*this, mute_words::kMaxLength, "加一个屏蔽词", std::move(o));
  const std::optional<std::string> typed = co_await std::move(asking);
  if (!typed || !alive) co_return;
  // The word is sent without its outer spaces, and input of spaces alone sends nothing. busy_ is
  // tested again because another change may have started while the prompt was open.
  const std::string word = text::trim(*typed);
  if (word.empty() || busy_) co_return;
  Task<void> adding = change(nav::forumApi().addMuteWord(word));
  co_await std::move(adding);
}

// Takes the word by value, so the coroutine keeps its own copy while redraws destroy the row that
// started it.
Task<void> MuteWordsPage::_remove(std::string word) {
  if (busy_) co_return;
  const WeakGuard alive = life_.guard();
  common::ConfirmOpts o;
  o.ok = "去掉";
  Task<bool> asking = common::vConfirm(*this, "不再屏蔽「" + word + "」?", std::move(o));
  const bool yes = co_await std::move(asking);
  // The page may have closed or become busy while the question was open, so both are checked again
  // before the request is made.
  if (!yes || !alive || busy_) co_return;
  Task<void> removing = change(nav::forumApi().removeMuteWord(word));
  co_await std::move(removing);
}

// The order of the tests matters: sign-in comes first, then whether a list exists. Below the
// second return words_ is set and can be read freely.
void MuteWordsPage::redraw() {
  kvClear(body_);
  const bool in = ctx_.api().signedIn();
  add_->set_visible(in);
  add_->set_sensitive(mute_words::canAdd(words_ ? words_->size() : 0, busy_));
  if (!in) {
    PageContext ctx = ctx_;
    const WeakGuard alive = life_.guard();
    body_.pack_start(*Gtk::make_managed<VideoLoginGate>(
                         "登录后能设屏蔽词", [ctx] { return session::ensureLoggedIn(ctx); },
                         [this, alive] {
                           if (!alive) return;
                           redraw();
                           detach(_load());
                         }),
                     Gtk::PACK_EXPAND_WIDGET);
    body_.show_all();
    return;
  }
  if (!words_) {
    body_.pack_start(*FPending(error_, [this] {
      redraw();
      detach(_load());
    }),
                   Gtk::PACK_EXPAND_WIDGET);
    body_.show_all();
    return;
  }
  auto* list = page_kit::column(0);
  KvTextOpts small;
  small.color = KvRole::secondary;
  small.height = 1.5;
  auto* explain = Gtk::make_managed<KvLabel>(mute_words::explanation(words_->size()), brand::ui(12.5, small));
  explain->set_line_wrap(true);
  explain->set_xalign(0);
  explain->get_style_context()->add_class("f-mute-explain");
  list->pack_start(*page_kit::padded(*explain, 16, 12), Gtk::PACK_SHRINK);
  if (words_->empty()) {
    list->pack_start(*Gtk::make_managed<KvEmpty>("还没有设屏蔽词"), Gtk::PACK_EXPAND_WIDGET);
  } else {
    for (const std::string& word : *words_) {
      auto* row = page_kit::row(8);
      row->get_style_context()->add_class("f-mute-word");
      auto* w = kit_bits::text(word, 15, KvRole::ink, 400, 1);
      w->set_xalign(0);
      row->pack_start(*w, Gtk::PACK_EXPAND_WIDGET);
      // The handler copies the word, because words_ is replaced by each successful answer.
      auto* remove = Gtk::make_managed<KvIconButton>("close", [this, word] { detach(_remove(word)); });
      remove->set_tooltip_text("去掉");
      remove->get_style_context()->add_class("f-mute-remove");
      // Every row is locked during a change, not just the one being removed.
      remove->set_sensitive(!busy_);
      row->pack_start(*remove, Gtk::PACK_SHRINK);
      list->pack_start(*page_kit::padded(*row, 16, 2), Gtk::PACK_SHRINK);
      list->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
    }
  }
  body_.pack_start(*page_kit::scroller(*list), Gtk::PACK_EXPAND_WIDGET);
  body_.show_all();
}

}  // namespace forum
