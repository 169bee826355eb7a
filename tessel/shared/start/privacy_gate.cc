/*
 * Holds back the child of the gate until consent is known. The state object decides: its changed
 * signal drives redraw, which shows the child, an empty page before the stored consent is read, or
 * the brand page with a consent dialog over it. A yes in the dialog goes back into the state,
 * whose signal brings redraw round again to reveal the child. A refusal goes to onRefused and
 * leaves the state as it was.
 */
#include "shared/start/privacy_gate.h"

#include "runtime/overlay.h"
#include "runtime/widget_watch.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/start/legal.h"
#include "shared/start/start_dialog.h"
#include "shared/start/start_page.h"

namespace {

constexpr const char* kConsentText =
    "Corvane(Corvane)是劳动者互助外卖平台。我们只收集提供服务所必需的最少信息(手机号、收货位置等),"
    "不出售你的任何个人信息。\n\n请阅读并同意以下文件后开始使用:";

Gtk::Widget* brandPage() {
  auto* word = Gtk::make_managed<KvLabel>("Corvane", brand::kvSans(32, {KvRole::ink, 700, {}}));
  word->set_halign(Gtk::ALIGN_CENTER);
  word->set_valign(Gtk::ALIGN_CENTER);
  auto* page = Gtk::make_managed<Gtk::Box>();
  page->get_style_context()->add_class("kv-bg-page");
  page->get_style_context()->add_class("kv-brand-page");
  page->set_center_widget(*word);
  return page;
}

// A link to a legal document in the palette's blue, as a text button. The document goes
// on the navigator the gate stands on (the dialog is on the overlay, above every page).
Gtk::Widget* documentLink(const std::string& label, Task<void> (*open)(Gtk::Widget&),
                          std::shared_ptr<WidgetWatch> gate) {
  auto* tap = Gtk::make_managed<KvTap>();
  tap->get_style_context()->add_class("kv-r8");
  auto* text = Gtk::make_managed<KvLabel>(label, brand::kvSans(14, {KvRole::blue, 500, {}}));
  text->set_margin_start(4);
  text->set_margin_end(4);
  text->set_margin_top(10);
  text->set_margin_bottom(10);
  tap->add(*text);
  tap->set_halign(Gtk::ALIGN_START);
  tap->setOnTap([gate, open] {
    // The tap may come after the gate has left the window; then nothing opens.
    if (Gtk::Widget* shown = gate->shown()) detach(open(*shown));
  });
  return tap;
}

Gtk::Widget* consentContent(Gtk::Widget& gate) {
  auto watch = std::make_shared<WidgetWatch>(gate);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(*start_dialog::text(kConsentText), false, false);
  column->pack_start(*kvGap(8), false, false);
  column->pack_start(*documentLink("《用户协议》全文", &LegalPage::showTerms, watch), false, false);
  column->pack_start(*documentLink("《隐私政策》全文", &LegalPage::showPrivacy, watch), false, false);
  auto* scroll = Gtk::make_managed<start_dialog::FitScroll>(*column);
  scroll->get_style_context()->add_class("kv-consent");
  scroll->show_all();
  return scroll;
}

}  // namespace

PrivacyGate::PrivacyGate(prefs::Store& store, Builder child, std::function<void()> onAgreed,
                         std::function<void()> onRefused)
    : GateStack(std::move(child)),
      state_(std::make_shared<PrivacyGateState>(store, std::move(onAgreed))),
      onRefused_(std::move(onRefused)) {
  get_style_context()->add_class("kv-privacy-gate");
  auto* empty = Gtk::make_managed<Gtk::Box>();
  empty->get_style_context()->add_class("kv-bg-page");
  add(*empty, "empty");
  add(*brandPage(), "brand");
  // A stack switches only to a child that is itself visible, so the pages are shown before redraw
  // picks one by the names given above.
  show_all_children();
  state_->changed.connect(sigc::mem_fun(*this, &PrivacyGate::redraw));
  // The signal is connected first because check emits it at once. With consent stored, that shows
  // the child before onAgreed runs; without it, redraw runs here and again below, and prompted_
  // keeps that to one dialog.
  state_->check();
  redraw();
}

// The dialog's coroutine shares the state and may outlive the gate; unmounting tells it not to
// call onRefused.
PrivacyGate::~PrivacyGate() { state_->unmount(); }

void PrivacyGate::redraw() {
  if (state_->agreed()) {
    showChild();
    return;
  }
  set_visible_child(state_->loaded() ? "brand" : "empty");
  if (state_->asks() && !prompted_) {
    prompted_ = true;
    // Over the brand page once it is on screen.
    start_page::afterNextFrame(*this, [this] { detach(prompt(state_, this, onRefused_)); });
  }
}

// Static, with its own hold on the state and onRefused, so nothing after the await touches the
// gate; context is used only before it.
Task<void> PrivacyGate::prompt(std::shared_ptr<PrivacyGateState> state, Gtk::Widget* context,
                               std::function<void()> onRefused) {
  overlay::Host* host = overlay::of(*context);
  if (host == nullptr) co_return;
  Gtk::Widget* content = consentContent(*context);
  // Named before the await (GCC 12 and temporaries inside co_await).
  const overlay::DialogOptions sticky = start_dialog::options(false);
  start_dialog::Actions actions = start_dialog::noYes("不同意并退出", "同意");
  std::string title = "用户协议与隐私政策";
  const std::optional<bool> yes = co_await start_dialog::show(*host, std::move(title), *content, std::move(actions), sticky);
  // Only an explicit yes agrees; no value, from a dialog that closed unanswered, goes the way of a
  // refusal.
  if (yes == std::optional<bool>(true)) {
    state->agree();
  } else if (state->mounted() && onRefused) {
    // Nothing is stored: the next launch asks again.
    onRefused();
  }
}
