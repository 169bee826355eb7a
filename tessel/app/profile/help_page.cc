#include "app/profile/help_page.h"

#include "runtime/navigator.h"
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
  redraw();
}

FeedbackPage::~FeedbackPage() { state_->unmount(); }

void FeedbackPage::redraw() {
  const auto& s = *state_;
  for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(s.type() == feedback_state::kTypes[i]);
  submit_->set_label(s.submitting() ? "提交中…" : "提交反馈");
  submit_->set_sensitive(!s.submitting());
}

Task<void> FeedbackPage::submit() {
  auto s = state_;
  WeakGuard alive = life_.guard();
  PageContext ctx = ctx_;
  Gtk::Widget* self = this;
  Task<bool> sending = s->submit(message_->text());
  const bool filed = co_await std::move(sending);
  if (filed && alive && ctx.navigator().contains(*self)) ctx.navigator().removeRoute(*self);
}

namespace help_page {
void openFeedback(const PageContext& ctx) { detach(ctx.push(page_kit::make<FeedbackPage>(ctx))); }
}  // namespace help_page
