/*
 * Shows the people the user has blocked, each row with a button to unblock and a tap that opens
 * the profile. The page holds no list of its own: BlockedState loads and changes it, its changed
 * signal schedules a redraw, and redraw() rebuilds the whole body from the state.
 */
#include "app/chat/pages/settings/blocked_page.h"

#include "app/chat/pages/common/page_snack.h"
#include "app/chat/pages/people/user_profile_page.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace blocked_page {

namespace {

// WORD_CHAR lets a long name without spaces break inside the word instead of widening the row.
KvLabel* text(const std::string& s, double size, KvInk ink) {
  auto* l = Gtk::make_managed<KvLabel>(s, brand::kvSans(size, {ink, {}, {}}));
  l->set_xalign(0);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

}  // namespace

BlockedPage::BlockedPage(const PageContext& ctx)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), [] {
        KvPageOpts o;
        o.appBar = page_kit::backBar("已拉黑的人");
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<BlockedState>()) {
  get_style_context()->add_class("kv-blocked-page");
  // The cast relies on the body being the vertical box handed to the base above.
  column_ = static_cast<Gtk::Box*>(&body());
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->message = replacingSnack(ctx_);
  // Drawn directly, so the page has content before the load answers. The signal and message are
  // hooked up first so that nothing load() reports is missed.
  redraw();
  detach(state_->load());
}

// Button handlers share ownership of the state, so it can outlive the page and has to be told that
// the page is gone.
BlockedPage::~BlockedPage() { state_->unmount(); }

void BlockedPage::redraw() {
  const BlockedState& s = *state_;
  Gtk::Widget* content = nullptr;
  // The error counts only while there is no list; once users is set, a later error leaves the rows
  // in place.
  if (!s.users && !s.error) {
    content = page_kit::spinner();
  } else if (!s.users) {
    auto state = state_;
    content = Gtk::make_managed<KvError>(s.error, [state] { detach(state->load()); });
  } else if (s.users->empty()) {
    content = Gtk::make_managed<KvEmpty>("没有拉黑任何人\n在对方的资料页可以拉黑", BrandArt::bowl);
  } else {
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* note = text("被拉黑的人不能给你发私信、不能拉你进群、看不到你的在线状态和头像更新,也不能评论你的视频;他发的评论和弹幕你看不到。",
                      12, KvRole::secondary);
    note->property_margin() = 16;
    list->pack_start(*note, Gtk::PACK_SHRINK);
    for (const chat::ChatUser& u : *s.users) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      row->set_margin_start(16);
      row->set_margin_end(8);
      row->set_margin_top(8);
      row->set_margin_bottom(8);
      row->pack_start(*Gtk::make_managed<chat::ChatAvatar>(u.displayName(), u.avatar, 44), Gtk::PACK_SHRINK);
      auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      texts->set_valign(Gtk::ALIGN_CENTER);
      texts->pack_start(*text(u.displayName(), 15, KvRole::ink), Gtk::PACK_SHRINK);
      if (u.username) texts->pack_start(*text("@" + *u.username, 12, KvRole::secondary), Gtk::PACK_SHRINK);
      row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
      // The handler owns a share of the state and a copy of the id, so it depends neither on the
      // page nor on the users vector, which may change after this draw.
      auto state = state_;
      auto* undo = kvButton("解除", "text", [state, id = u.id] { detach(state->unblock(id)); });
      undo->get_style_context()->add_class("kv-unblock");
      undo->set_valign(Gtk::ALIGN_CENTER);
      row->pack_start(*undo, Gtk::PACK_SHRINK);
      // This handler does use the page, for ctx_, unlike the unblock button inside the same row.
      list->pack_start(*kit_bits::rowTap(*row, [this, id = u.id] { detach(user_profile_page::openUserProfile(ctx_, id)); },
                                         "kv-blocked-row"),
                       Gtk::PACK_SHRINK);
    }
    content = page_kit::scroller(*list);
  }
  page_kit::replace(*column_, content);
  // New GTK 3 widgets start hidden, so the replaced content needs showing after each redraw.
  column_->show_all();
}

Task<void> open(const PageContext& ctx) { return ctx.push(Gtk::make_managed<BlockedPage>(ctx), "/chat/blocked"); }

}  // namespace blocked_page
