/*
 * Shows the user's real-name verification, or a form to submit it. The constructor builds a
 * spinner, a holder for the verified card and the form, then starts loading the status. Each
 * change in the state schedules redraw(), which makes exactly one of the three visible. submit()
 * hands the text of the two fields to the state, and the outcome comes back through its changed
 * and snack signals.
 */
#include "app/profile/identity_page.h"

#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

using namespace page_kit;
using kit_bits::text;

namespace {

constexpr const char* kVerifiedNote =
    "实名信息用于酒类等受限商品的年龄核验,以及公开群组的实名要求。身份证号已加密存储,不会展示、不会提供给商家、骑手或其他用户;注销账号时实名数据一并删除。";
constexpr const char* kWhyNote =
    "这几件事要先实名:买酒类等受限商品(依法向未成年人禁售,要核验年龄)、把群或频道设成公开。聊天、投稿视频、评论、弹幕不用实名。只做一次,全程有效。\n"
    "身份证号加密存储、明文不出接口,不会提供给商家、骑手或其他用户;注销账号时实名数据一并删除。";

KvLabel* identityNote(const std::string& s, double size) {
  auto* l = make<KvLabel>(s, brand::kvSans(size, {KvRole::secondary, 400, 1.6}));
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

}  // namespace

IdentityPage::IdentityPage(const PageContext& ctx)
    : KvPageScaffold(*column(), KvPageOpts{.appBar = backBar("实名认证")}), ctx_(ctx), state_(identity_state::IdentityState::create(ctx.api())) {
  get_style_context()->add_class("identity-page");
  content_ = column(0);
  padded(*content_, 16, 16);
  static_cast<Gtk::Box&>(body()).pack_start(*scroller(*content_), true, true);

  // The form is built once, so a failed submit keeps what was typed.
  auto* form = column(12);
  form->pack_start(*text("为什么需要实名?", 16, KvRole::ink, 700), false, false);
  auto* why = identityNote(kWhyNote, 13);
  why->align(0);
  form->pack_start(*why, false, false);
  form->pack_start(*text("真实姓名", 12, KvRole::secondary, 500, 1), false, false);
  name_ = make<KvField>("");
  name_->setLimit(50);
  name_->get_style_context()->add_class("identity-name");
  form->pack_start(*name_, false, false);
  form->pack_start(*text("身份证号(18 位)", 12, KvRole::secondary, 500, 1), false, false);
  number_ = make<KvField>("");
  number_->setLimit(18);
  number_->get_style_context()->add_class("identity-number");
  form->pack_start(*number_, false, false);
  submit_ = kvButton("提交认证", "filled", [this] { submit(); });
  submit_->get_style_context()->add_class("identity-submit");
  form->pack_start(*submit_, false, false);
  form_ = form;
  spinner_ = spinner();
  verified_ = column(0);
  // show_all() has to come before set_no_show_all(): it makes the inner widgets visible now,
  // whereas afterwards it skips these three, so a show_all() on a parent can't bring back the ones
  // redraw() has hidden.
  for (Gtk::Widget* w : {spinner_, static_cast<Gtk::Widget*>(verified_), form_}) {
    content_->pack_start(*w, false, false);
    w->show_all();
    w->set_no_show_all(true);  // one of them shows at a time
  }

  body().show_all();
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([ctx = ctx_](const std::string& m, int ms) { ctx.snack(m, ms); });
  // All three parts are visible up to here; with no status yet, redraw() leaves only the spinner
  // before the load starts.
  redraw();
  detach(state_->load());
}

// The state is shared and may outlast the page, so it is told that the page is gone.
IdentityPage::~IdentityPage() { state_->unmount(); }

void IdentityPage::submit() { detach(state_->submit(name_->get_text(), number_->get_text())); }

void IdentityPage::redraw() {
  const auto& s = *state_;
  submit_->set_label(s.submitting() ? "核验中…" : "提交认证");
  // Keeps the button from starting a second submit while one is running.
  submit_->set_sensitive(!s.submitting());
  // No status gives the spinner, an unverified one the form, a verified one the card.
  spinner_->set_visible(!s.status());
  form_->set_visible(s.status() && !s.verified());
  verified_->set_visible(s.status() && s.verified());
  // Emptied on each redraw, before the early return, so that repeated changes don't stack up
  // cards.
  kvClear(*verified_);
  if (!s.status() || !s.verified()) return;
  auto* card = column(10);
  auto* icon = make<KvIcon>("verified_user", 48, KvRole::green);
  icon->set_halign(Gtk::ALIGN_CENTER);
  card->pack_start(*icon, false, false);
  auto* done = text("已完成实名认证", 16, KvRole::ink, 700, 1);
  done->set_halign(Gtk::ALIGN_CENTER);
  card->pack_start(*done, false, false);
  auto* name = text(s.realName(), 14, KvRole::ink, 400, 1);
  name->set_halign(Gtk::ALIGN_CENTER);
  card->pack_start(*name, false, false);
  auto* note = identityNote(kVerifiedNote, 12);
  note->set_justify(Gtk::JUSTIFY_CENTER);
  note->align(0.5);
  card->pack_start(*note, false, false);
  auto* framed = make<KvCard>(*card);
  framed->show_all();  // the holder has no show-all of its own
  verified_->pack_start(*framed, false, false);
}

namespace identity_page {
void open(const PageContext& ctx) { detach(ctx.push(make<IdentityPage>(ctx))); }
}  // namespace identity_page
