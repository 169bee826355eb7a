/*
 * Builds two pages: a feedback form, and a list of frequent questions with a button to the support
 * centre. The form's chips and button act on FeedbackState, whose changed signal schedules
 * redraw() and whose snack signal goes to the page context. Each page has a coroutine that waits
 * for a result and then goes on only if the page still exists and is still on the navigator. The
 * question list has no state object: each row opens and closes by itself.
 */
#include "app/profile/help_page.h"

#include "app/destinations.h"
#include "runtime/navigator.h"
#include "shared/client/api_config.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"

using namespace page_kit;
using kit_bits::text;

FeedbackPage::FeedbackPage(const PageContext& ctx)
    : KvPageScaffold(*column(), KvPageOpts{.appBar = backBar("意见反馈")}), ctx_(ctx), state_(feedback_state::FeedbackState::create(ctx.api())) {
  get_style_context()->add_class("feedback-page");
  auto* col = column(12);
  padded(*col, 16, 16);
  col->pack_start(*text("反馈类型", 15, KvRole::ink, 600, 1), false, false);
  std::vector<Gtk::Widget*> chips;
  for (const char* type : feedback_state::kTypes) {
    KvChipOpts o;
    // A tap only writes the type; the chip is marked when changed leads to redraw(). The callback
    // holds the state and its own copy of the type, not the page.
    o.onTap = [s = state_, t = std::string(type)] { s->setType(t); };
    auto* chip = make<KvChip>(type, o);
    chip->get_style_context()->add_class("feedback-type");
    chips_.push_back(chip);
    chips.push_back(chip);
  }
  col->pack_start(*kv_wrap::flow(chips, 8), false, false);
  KvTextAreaOpts area;
  area.lines = 6;
  area.maxChars = feedback_state::kMaxChars;
  area.counter = true;
  message_ = make<KvTextArea>("说说你的建议或遇到的问题,我们都会看", area);
  message_->get_style_context()->add_class("feedback-message");
  col->pack_start(*message_, false, false);
  submit_ = kvButton("提交反馈", "filled", [this] { detach(submit()); });
  submit_->get_style_context()->add_class("feedback-submit");
  col->pack_start(*submit_, false, false);
  static_cast<Gtk::Box&>(body()).pack_start(*scroller(*col), true, true);
  body().show_all();
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([ctx = ctx_](const std::string& m, int ms) { ctx.snack(m, ms); });
  // No signal has fired yet, so this first call marks the starting type's chip and sets the button
  // from the state.
  redraw();
}

FeedbackPage::~FeedbackPage() { state_->unmount(); }

void FeedbackPage::redraw() {
  const auto& s = *state_;
  // chips_ was filled in the order of kTypes, so one index serves both; the two orders must stay
  // the same.
  for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(s.type() == feedback_state::kTypes[i]);
  submit_->set_label(s.submitting() ? "提交中…" : "提交反馈");
  submit_->set_sensitive(!s.submitting());
}

// What is needed after the wait is copied to locals first, because the page can be destroyed while
// the ticket is being filed, and its members with it.
Task<void> FeedbackPage::submit() {
  auto s = state_;
  WeakGuard alive = life_.guard();
  PageContext ctx = ctx_;
  Gtk::Widget* self = this;
  Task<bool> sending = s->submit(message_->text());
  const bool filed = co_await std::move(sending);
  // alive is tested first, since self may point at a destroyed page by now. The navigator check
  // covers a page that still exists but has already left the navigator.
  if (filed && alive && ctx.navigator().contains(*self)) ctx.navigator().removeRoute(*self);
}

namespace {

// One question; a tap shows or hides its answer below it.
Gtk::Widget* faqRow(const FaqItem& item) {
  auto* col = column(6);
  col->get_style_context()->add_class("faq-row");
  auto* head = row(8);
  head->pack_start(*text(item.q, 14.5, KvRole::ink, 500), true, true);
  auto* chevron = make<KvIcon>("expand_more", 20, KvRole::secondary);
  head->pack_start(*chevron, false, false);
  auto* answer = make<KvLabel>(item.a, brand::kvSans(13.5, {KvRole::secondary, 400, 1.7}));
  answer->set_xalign(0);
  answer->set_line_wrap(true);
  answer->get_style_context()->add_class("faq-answer");
  auto* reveal = make<Gtk::Revealer>();
  reveal->add(*answer);
  reveal->set_reveal_child(false);
  auto* t = make<KvTap>([reveal, chevron] {
    // The revealer itself holds the open state. It reports the target of a running animation, so a
    // second tap midway reverses it, and the icon follows the same value.
    const bool open = !reveal->get_reveal_child();
    reveal->set_reveal_child(open);
    chevron->setIcon(open ? "expand_less" : "expand_more");
  });
  t->get_style_context()->add_class("faq-question");
  t->add(*head);
  col->pack_start(*t, false, false);
  col->pack_start(*reveal, false, false);
  padded(*col, 16, 12);
  return col;
}

}  // namespace

HelpCenterPage::HelpCenterPage(const PageContext& ctx)
    : KvPageScaffold(*column(), KvPageOpts{.appBar = backBar("帮助中心")}), ctx_(ctx) {
  get_style_context()->add_class("help-center-page");
  auto* col = column(0);
  // The questions are read once, while the page is built; nothing here rebuilds the rows later.
  for (const FaqItem& item : RemoteCopy::faq(_localFaq())) {
    col->pack_start(*faqRow(item), false, false);
    col->pack_start(*kvDivider(), false, false);
  }
  col->pack_start(*kvGap(16), false, false);
  auto* b = kvButton("仍未解决?联系平台客服", "outlined", [this] { detach(contactSupport()); });
  auto* label = row(6);
  label->set_halign(Gtk::ALIGN_CENTER);
  label->pack_start(*make<KvIcon>("support_agent", 18, KvRole::accent), false, false);
  label->pack_start(*text("仍未解决?联系平台客服", 14, KvRole::accent, 600), false, false);
  // A button holds a single child, so its existing one has to go before the row with icon and text
  // can be added.
  if (b->get_child()) b->remove();
  b->add(*label);
  b->get_style_context()->add_class("help-contact");
  auto* holder = column();
  holder->pack_start(*b, false, false);
  padded(*holder, 16, 0);
  holder->set_margin_bottom(24);
  col->pack_start(*holder, false, false);
  static_cast<Gtk::Box&>(body()).pack_start(*scroller(*col), true, true);
  body().show_all();
}

std::vector<FaqItem> HelpCenterPage::_localFaq() {
  const char* pairs[][2] = {
      {"配送范围是多少?为什么我看不到某家店?",
       "商家配送范围按直线距离计算(一般 3-5 公里)。你看到的列表按当前定位或所选收货地址周边展示;超出范围的店铺不会出现。所在区域未开通时,会展示演示城市的商家。"},
      {"下单后多久送达?", "商家承诺出餐时长在店铺页可见(一般 15 分钟内),配送时长按距离预估。订单页可以实时查看骑手位置与配送进度。"},
      {"怎么申请退款/售后?",
       "送达后 7 天内可在订单详情页申请售后,说明原因并上传凭证;商家同意后全额原路退回(含配送费和小费,由商家承担;洒餐、丢餐这类配送问题平台判骑手责任的,同样全额退)。未接单前可随时自助取消,已支付金额原路退回。"},
      {"吃出问题(异物/变质)怎么办?",
       "订单详情页有「食品安全投诉」红线通道,拍照举证后直达平台加急处理,不经商家;核实成立全额退款(含配送费),由商家承担,问题商家会被下架处理。"},
      {"配送费是怎么算的?",
       "配送费按距离计价,规则公开,且 100% 归配送骑手,平台分文不取。每一单的资金流向(商家实收/骑手所得/平台留存)都可以在订单里查看。"},
      {"团购券怎么用?能退吗?", "在「超值团购」购买后,到店出示券码由商家扫码核销。未使用的券随时可全额退款,过期未使用也可以退。"},
      {"住宿订单可以取消吗?",
       "每个房型的取消政策在预订前明确展示:免费取消截止时刻前取消全额退款,之后按政策收取费用。有疑问可联系酒店前台或平台客服。"},
      {"怎么开发票?", "现阶段请通过「我的-开发票」联系商家或平台客服协助开票;电子发票功能将在接入微信支付后开放。"},
      {"商家怎么入驻?骑手怎么加入?", nullptr},
      {"为什么说Corvane账目透明?",
       "平台只收商家至多 5% 服务费(团购核销 2%),配送费全归骑手;每笔订单的分账明细对用户、商家、骑手三方公开,平台整体账本在「我的-为什么选择Corvane」可查。"},
  };
  const std::string joining =
      "商家:下载Corvane商家 App,提交经营资质,审核通过即可营业,服务费至多 5%。骑手:下载Corvane骑手 App,完成实名认证即可接单,配送费 100% 归骑手。详见官网 " +
      api_config::webHost() + "。";
  std::vector<FaqItem> out;
  // A null answer stands for the joining text, which can't be a literal in the table because it
  // includes the web host, fetched by a call.
  for (const auto& p : pairs) out.push_back(FaqItem{p[0], p[1] ? p[1] : joining, "user"});
  return out;
}

Task<void> HelpCenterPage::contactSupport() {
  WeakGuard alive = life_.guard();
  PageContext ctx = ctx_;
  Gtk::Widget* self = this;
  Task<bool> signing = ctx.dest().account.ensureSignedIn(ctx);
  // When the sign-in reports false, the support centre stays closed.
  if (!co_await std::move(signing)) co_return;
  // The user may have left the page while signing in, so support opens only from a page still on
  // the navigator; alive guards the use of self.
  if (!alive || !ctx.navigator().contains(*self)) co_return;
  ctx.dest().afterSale.support(ctx, "");
}

namespace help_page {
void openFeedback(const PageContext& ctx) { detach(ctx.push(page_kit::make<FeedbackPage>(ctx))); }
void openHelpCenter(const PageContext& ctx) { detach(ctx.push(page_kit::make<HelpCenterPage>(ctx))); }
}  // namespace help_page
