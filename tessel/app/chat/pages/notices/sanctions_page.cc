/*
 * Draws the user's sanctions as cards and runs the form that appeals one of them. The page owns a
 * shared SanctionsState: the state's changed signal schedules redraw(), which rebuilds the whole
 * content from it, and the state calls back through message and openAppeal. An appeal goes from a
 * card's button, or from the state's openAppeal, to _appeal(), whose sheet sends the reason
 * through sendAppeal() and closes once the server took it. Sheets and requests can outlast the
 * page, so the callbacks hold the state weakly and check mounted() or a WidgetWatch before
 * touching widgets.
 */
#include "app/chat/pages/notices/sanctions_page.h"

#include "app/chat/pages/common/page_snack.h"
#include "app/chat/store.h"
#include "runtime/result_slot.h"
#include "runtime/widget_watch.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "shared/models/chat_lenient.h"

namespace sanctions_page {

namespace lenient = chat::lenient;

namespace {

KvLabel* text(const std::string& s, double size, KvInk ink, int weight = 400) {
  auto* l = Gtk::make_managed<KvLabel>(s, brand::kvSans(size, {ink, {}, {}}).withWeight(weight));
  l->set_xalign(0);
  l->set_line_wrap(true);
  // Falls back to breaking inside a word, so a long unbroken run of characters cannot force the
  // label wide.
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

}  // namespace

SanctionsPage::SanctionsPage(const PageContext& ctx, std::optional<int64_t> sanctionId)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), [] {
        // The options are built in a lambda because the base class needs them before the body of
        // this constructor can run.
        KvPageOpts o;
        o.appBar = page_kit::backBar("处罚与申诉");
        o.maxWidth = 720;
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<SanctionsState>(sanctionId)) {
  get_style_context()->add_class("kv-sanctions-page");
  column_ = static_cast<Gtk::Box*>(&body());
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->message = replacingSnack(ctx_);
  // Weak, because the callback below is stored in the state itself: a shared pointer there would
  // form a cycle and keep the state alive for good.
  std::weak_ptr<SanctionsState> weak = state_;
  // After the frame that shows the lists.
  state_->openAppeal = [this, weak](const Json& entry) {
    Glib::signal_idle().connect_once([this, weak, entry] {
      auto s = weak.lock();
      // Nothing on this may be touched before this check. The destructor unmounts the state, so a
      // page destroyed before the idle turn is caught here even if someone else still holds the
      // state.
      if (s && s->mounted()) detach(_appeal(entry));
    });
  };
  // Drawn once before loading starts, so the spinner is up while the first request runs; loading
  // begins as true.
  redraw();
  detach(state_->_load());
}

// Tells requests still in flight and callbacks still queued that the page is gone. They hold or
// lock the state and test mounted() before going on.
SanctionsPage::~SanctionsPage() { state_->unmount(); }

void SanctionsPage::redraw() {
  const SanctionsState& s = *state_;
  Gtk::Widget* w = nullptr;
  // The order matters: before the first answer both lists are empty too, and after a failure they
  // may still be, so loading and error are ruled out before "没有处罚记录" is shown.
  if (s.loading) {
    w = page_kit::spinner();
  } else if (s.error) {
    auto state = state_;
    // A retry leaves this error on screen until the new answer arrives, since _load() does not set
    // loading back to true.
    w = Gtk::make_managed<KvError>(s.error, [state] { detach(state->_load()); });
  } else if (s.active.empty() && s.history.empty()) {
    w = Gtk::make_managed<KvEmpty>("没有处罚记录", BrandArt::bowl);
  } else {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    col->property_margin() = 18;
    if (!s.active.empty()) {
      auto* head = text("生效中", 14, KvRole::red, 600);
      head->set_margin_bottom(8);
      col->pack_start(*head, Gtk::PACK_SHRINK);
      for (const Json& e : s.active) col->pack_start(*_card(e), Gtk::PACK_SHRINK);
    }
    if (!s.history.empty()) {
      auto* head = text("历史", 14, KvRole::secondary, 600);
      head->set_margin_top(12);
      head->set_margin_bottom(8);
      col->pack_start(*head, Gtk::PACK_SHRINK);
      for (const Json& e : s.history) col->pack_start(*_card(e), Gtk::PACK_SHRINK);
    }
    auto* note = text("每条处罚都带原因代码和说明;处置记录(不含个人信息)在透明中心「社区」栏公示。", 12, KvRole::tertiary);
    note->set_margin_top(12);
    col->pack_start(*note, Gtk::PACK_SHRINK);
    w = page_kit::scroller(*col);
  }
  page_kit::replace(*column_, w);
  column_->show_all();
}

Gtk::Widget* SanctionsPage::_card(const Json& entry) {
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  top->pack_start(*text(lenient::_str(lenient::at(entry, "action_label")), 14, KvRole::ink, 600), Gtk::PACK_SHRINK);
  const std::string duration = lenient::_str(lenient::at(entry, "duration"));
  if (!duration.empty()) top->pack_start(*text(duration, 12, KvRole::secondary), Gtk::PACK_SHRINK);
  const bool active = lenient::_str(lenient::at(entry, "status")) == "active";
  auto* status = text(lenient::_str(lenient::at(entry, "status_label")), 12, active ? KvRole::red : KvRole::secondary);
  // The label fills the rest of the row, so aligning its text to the right puts the status at the
  // card's edge.
  status->set_xalign(1);
  top->pack_start(*status, Gtk::PACK_EXPAND_WIDGET);
  inner->pack_start(*top, Gtk::PACK_SHRINK);
  inner->pack_start(*text(reasonLine(entry), 14, KvRole::ink), Gtk::PACK_SHRINK);
  const std::string note = lenient::_str(lenient::at(entry, "note"));
  if (!note.empty()) inner->pack_start(*text("说明:" + note, 14, KvRole::secondary), Gtk::PACK_SHRINK);
  // The chat line appears only when the entry has a chat id and the store knows that chat by a
  // non-empty title; otherwise it is left out.
  if (const auto chatId = lenient::intOnly(lenient::at(entry, "chat_id"))) {
    const chat::ChatPtr c = chat::ChatStore::instance().chat(*chatId);
    if (c && !c->title.empty()) inner->pack_start(*text("会话:" + c->title, 12, KvRole::secondary), Gtk::PACK_SHRINK);
  }
  const std::string end = endLine(entry);
  if (!end.empty()) {
    // The comparison relies on the exact word endLine() returns for a permanent sanction; change
    // both together or the red is lost.
    auto* l = text(end, 12, end == "永久" ? KvRole::red : KvRole::secondary);
    l->get_style_context()->add_class("kv-sanction-end");
    inner->pack_start(*l, Gtk::PACK_SHRINK);
  }
  // A filed appeal shows its state in place of the button. With none filed, the button appears
  // only if the server allows an appeal, and otherwise the card ends here.
  if (appealFiled(entry)) {
    const Json& appeal = lenient::at(entry, "appeal");
    inner->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
    auto* state = text("申诉:" + lenient::_str(lenient::at(appeal, "status_label")), 14, KvRole::ink, 600);
    state->get_style_context()->add_class("kv-sanction-appeal-state");
    inner->pack_start(*state, Gtk::PACK_SHRINK);
    const std::string review = lenient::_str(lenient::at(appeal, "note"));
    if (!review.empty()) inner->pack_start(*text("复核意见:" + review, 14, KvRole::secondary), Gtk::PACK_SHRINK);
  } else if (offersAppeal(entry)) {
    // The entry is captured by copy: the reference points into the state's lists, which the next
    // load replaces while the button may still exist.
    auto* button = kvButton("申诉", "text", [this, entry] { detach(_appeal(entry)); });
    button->get_style_context()->add_class("kv-sanction-appeal");
    button->set_halign(Gtk::ALIGN_END);
    inner->pack_start(*button, Gtk::PACK_SHRINK);
  }
  auto* card = Gtk::make_managed<KvCard>(*inner, nullptr, 12);
  card->set_margin_bottom(10);
  card->get_style_context()->add_class("kv-sanction-card");
  // The first test is needed: on a page opened without a sanction, an entry lacking a usable id
  // would otherwise compare equal, empty to empty, and be accented.
  if (state_->sanctionId && lenient::intOnly(lenient::at(entry, "id")) == state_->sanctionId)
    card->get_style_context()->add_class("kv-card-accent");
  return card;
}

namespace {

// Sends the form's reason; the form closes only once the server took it, so a refusal
// leaves the reason in the field for another try.
Task<void> sendAppeal(std::shared_ptr<SanctionsState> state, Json entry, KvTextArea* field, Gtk::Widget* submit,
                      Returns<std::string> form) {
  // Guards the raw field and submit pointers: the sheet can be dismissed while the request runs,
  // and after the await they are used only if the field is still shown.
  WidgetWatch watch(*field);
  // Off while the request runs, so a second click cannot send the same appeal twice; it comes back
  // on afterwards, which is what allows another try after a refusal.
  submit->set_sensitive(false);
  Task<bool> sending = state->submitAppeal(std::move(entry), field->text());
  const bool sent = co_await sending;
  if (!watch.shown()) co_return;
  submit->set_sensitive(true);
  if (sent) form.close(field->text());
}

}  // namespace

// Shows the appeal form for one entry and waits until the sheet is done. The entry is a copy held
// in the coroutine frame, so a reload during the wait does not affect it. The sheet's result is
// not used here: submitAppeal() has already told the user and started the reload.
Task<void> SanctionsPage::_appeal(Json entry) {
  WidgetWatch watch(*this);
  Returns<std::string> result;
  KvTextAreaOpts o;
  o.lines = 3;
  o.maxLines = 6;
  o.maxChars = 500;
  o.counter = true;
  auto* field = Gtk::make_managed<KvTextArea>("说说为什么觉得处理得不对(至少 5 个字)", o);
  field->get_style_context()->add_class("kv-appeal-field");
  // Focus is taken when the view is mapped, since at this point the field is not yet in any
  // window.
  field->view().signal_map().connect([field] { field->view().grab_focus(); });
  reason_ = field;
  const std::string title = "申诉「" + lenient::_str(lenient::at(entry, "action_label")) + "」";
  std::weak_ptr<SanctionsState> weak = state_;
  auto build = [field, title, result, weak, entry]() -> Gtk::Widget* {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    col->get_style_context()->add_class("kv-appeal-form");
    col->property_margin() = 18;
    col->set_margin_bottom(12);
    col->set_size_request(360, -1);
    col->pack_start(*text(title, 16, KvRole::ink, 600), Gtk::PACK_SHRINK);
    col->pack_start(*text("会由另一名管理员复核,结果在「互动消息 → 系统通知」里告诉你。每个处罚只能申诉一次。", 12, KvRole::secondary),
                    Gtk::PACK_SHRINK);
    col->pack_start(*field, Gtk::PACK_SHRINK);
    // Created without an action because the click handler needs the button itself, to switch it
    // off while sending.
    auto* submit = kvButton("提交申诉", "filled", {});
    submit->signal_clicked().connect([weak, entry, field, submit, result] {
      // The sheet may outlive the page, so the click does nothing once the state is gone or
      // unmounted.
      auto s = weak.lock();
      if (s && s->mounted()) detach(sendAppeal(s, entry, field, submit, result));
    });
    submit->get_style_context()->add_class("kv-appeal-submit");
    col->pack_start(*submit, Gtk::PACK_SHRINK);
    col->show_all();
    return col;
  };
  auto asked = responsive::kvShowSheet<std::string>(*this, result, build);
  co_await asked;
  // The page may have been destroyed while the sheet was open; reason_ is a member, so it is
  // cleared only if the page is still there.
  if (watch.shown()) reason_ = nullptr;
}

Task<void> open(const PageContext& ctx, std::optional<int64_t> sanctionId) {
  return ctx.push(Gtk::make_managed<SanctionsPage>(ctx, sanctionId), "/chat/sanctions");
}

}  // namespace sanctions_page
