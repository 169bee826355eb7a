/*
 * Builds the form that creates a group or a channel and hands its two actions, picking a photo and
 * creating, to a shared NewChatState. The state emits changed, the page schedules a redraw, and
 * the redraw copies the state back into the create button and the photo slot, while the text
 * fields are built once and keep their own text. Both actions run as detached coroutines that hold
 * the state by shared pointer, so the state can outlive the page. After a successful creation the
 * page's route is removed and then the new chat is opened.
 */
#include "app/chat/pages/people/new_chat_page.h"

#include "app/chat/conversation/chat_page.h"
#include "app/chat/pages/common/page_snack.h"
#include "runtime/navigator.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "shared/service/evidence_photo.h"

namespace new_chat_page {

namespace {

Gtk::Button* createButton() {
  auto* b = kvButton("创建", "text", nullptr);
  b->get_style_context()->add_class("kv-new-chat-create");
  return b;
}

KvPageOpts opts(const std::string& title, Gtk::Widget* action) {
  KvPageOpts o;
  o.appBar = page_kit::backBar(title, {action});
  o.maxWidth = 720;
  return o;
}

}  // namespace

// The button is made before the delegated constructor runs because it is needed twice: the base
// scaffold places it in the app bar, and the page keeps the pointer to disable it while busy.
NewChatPage::NewChatPage(const PageContext& ctx, std::string type, std::vector<int64_t> memberIds)
    : NewChatPage(ctx, std::make_shared<NewChatState>(std::move(type), std::move(memberIds)), createButton()) {}

// Bases are initialised before members, so the title has to be read from the parameter here; state
// is moved into state_ later and is empty after that.
NewChatPage::NewChatPage(const PageContext& ctx, std::shared_ptr<NewChatState> state, Gtk::Widget* createW)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL),
                     opts(wordingOf(state->type, state->memberIds.size()).title, createW)),
      ctx_(ctx),
      state_(std::move(state)),
      create_(createW) {
  get_style_context()->add_class("kv-new-chat-page");
  static_cast<Gtk::Button*>(create_)->signal_clicked().connect([this] { create(); });
  const Wording w = wordingOf(state_->type, state_->memberIds.size());
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->message = replacingSnack(ctx_);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  col->set_margin_top(16);
  col->set_margin_start(18);
  col->set_margin_end(18);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  photoSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  first->pack_start(*photoSlot_, Gtk::PACK_SHRINK);
  auto* titleCol = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  titleCol->set_valign(Gtk::ALIGN_CENTER);
  titleCol->pack_start(*kit_bits::text(w.nameLabel, 13, KvRole::secondary), Gtk::PACK_SHRINK);
  title_ = Gtk::make_managed<KvField>("");
  title_->setLimit(128);
  title_->get_style_context()->add_class("kv-new-chat-title");
  // The avatar in the photo slot is built from the title as well as the photo, so a title change
  // must redraw it.
  title_->signal_changed().connect([this] { redraw_.schedule(); });
  titleCol->pack_start(*title_, Gtk::PACK_SHRINK);
  first->pack_start(*titleCol, Gtk::PACK_EXPAND_WIDGET);
  col->pack_start(*first, Gtk::PACK_SHRINK);
  col->pack_start(*kit_bits::text("简介(可选)", 13, KvRole::secondary), Gtk::PACK_SHRINK);
  about_ = Gtk::make_managed<KvTextArea>("", KvTextAreaOpts{.lines = 1, .maxLines = 3, .maxChars = 255, .counter = false});
  about_->get_style_context()->add_class("kv-new-chat-about");
  col->pack_start(*about_, Gtk::PACK_SHRINK);
  col->pack_start(*kit_bits::text(w.note, 12, KvRole::secondary), Gtk::PACK_SHRINK);
  page_kit::replace(static_cast<Gtk::Box&>(body()), page_kit::scroller(*col));
  redraw();
  // Focused once the page shows: grabbed before it is in the window, the first click on the
  // field would not take the focus.
  title_->signal_map().connect([this] { title_->grab_focus(); });
}

// A running coroutine may still hold the state. Unmounting makes its mounted() checks fail, which
// keeps it from reporting through callbacks that point into this page.
NewChatPage::~NewChatPage() { state_->unmount(); }

void NewChatPage::pickPhoto() {
  if (state_->busy) return;
  // The lambda takes the context and state as parameters and captures nothing: parameters are
  // copied into the coroutine frame, while captures would stay in a closure that is gone after the
  // first suspension.
  detach([](PageContext ctx, std::shared_ptr<NewChatState> s) -> Task<void> {
    Task<std::optional<std::string>> picking = evidence_photo::pickImage(ctx);
    const std::optional<std::string> path = co_await picking;
    if (!path || !s->mounted()) co_return;
    // uploadPhoto tests busy again, which matters because a creation may have started while the
    // picker was open.
    co_await s->uploadPhoto(*path);
  }(ctx_, state_));
}

void NewChatPage::create() {
  if (state_->busy) return;
  // The coroutine gets the page as a raw pointer, so the guard goes with it and must be tested
  // after the await, before the pointer is used.
  WeakGuard guard = life_.guard();
  detach([](NewChatPage* page, WeakGuard g, PageContext ctx, std::shared_ptr<NewChatState> s, std::string title,
            std::string about) -> Task<void> {
    Task<std::optional<int64_t>> making = s->create(std::move(title), std::move(about));
    const std::optional<int64_t> id = co_await making;
    if (!id || !g) co_return;
    // The conversation opens where this page stood.
    if (auto* nav = navigator::of(*page)) nav->removeRoute(*page);
    // Uses the coroutine's own ctx and id, since the page may no longer exist once its route is
    // removed.
    detach(chat_page::openChat(ctx, *id));
  }(this, guard, ctx_, state_, title_->get_text().raw(), about_->text()));
}

void NewChatPage::redraw() {
  const NewChatState& s = *state_;
  create_->set_sensitive(!s.busy);
  kvClear(*photoSlot_);
  Gtk::Widget* face = nullptr;
  if (s.photo.empty()) {
    kit_bits::Framed::Look look;
    look.fill = KvInk{KvRole::accentSoft};
    // Half of the icon's 64 pixel side, so the placeholder is a circle of the same size as the
    // avatar that replaces it.
    look.radius = 32;
    auto* icon = Gtk::make_managed<KvIcon>("add_a_photo", 26, KvRole::accent);
    icon->set_size_request(64, 64);
    face = Gtk::make_managed<kit_bits::Framed>(*icon, look);
  } else {
    face = Gtk::make_managed<chat::ChatAvatar>(title_->get_text().raw(), s.photo, 64);
  }
  auto* tap = kit_bits::tap(*face, [this] { pickPhoto(); }, "kv-new-chat-photo");
  tap->set_valign(Gtk::ALIGN_CENTER);
  photoSlot_->pack_start(*tap, Gtk::PACK_SHRINK);
  photoSlot_->show_all();
}

// Not a coroutine: the page is built during the call, and the caller receives the task that push
// returns.
Task<void> open(const PageContext& ctx, std::string type, std::vector<int64_t> memberIds) {
  return ctx.push(Gtk::make_managed<NewChatPage>(ctx, std::move(type), std::move(memberIds)), "/chat/new");
}

}  // namespace new_chat_page
