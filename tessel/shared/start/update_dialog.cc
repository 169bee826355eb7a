/*
 * Runs an update check for a screen and shows what it finds in a dialog. checkForUpdateOutcome
 * picks the path by platform; checkDesktop or checkMobile then awaits the offer, looks up the
 * screen's overlay host and awaits the dialog. The screen is held through a WidgetWatch, as it may
 * go while the manifest is being fetched. The desktop dialog is built once from the release,
 * whereas the mobile one is redrawn from a shared UpdateDialogState whenever that signals a
 * change.
 */
#include "shared/start/update_dialog.h"

#include "apk_installer/apk_installer.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/start/start_dialog.h"

namespace update_dialog {

namespace {

constexpr const char* kDesktopHint = "电脑版要到官网下载新的安装包,装好后替换旧版即可。";

// Release notes (when there are any) over a 10 px space.
Gtk::Box* notesColumn(const std::string& notes) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  if (!notes.empty()) {
    auto* text = Gtk::make_managed<KvLabel>(notes, brand::kvSans(14, {KvRole::ink, {}, 1.6}));
    text->align(0);
    text->set_line_wrap(true);
    // Breaks inside a word where needed, so a long address in the notes wraps too.
    text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    text->get_style_context()->add_class("update-notes");
    col->pack_start(*text, false, false);
  }
  col->pack_start(*kvGap(10), false, false);
  return col;
}

KvLabel* smallLine(const std::string& text, KvRole role) {
  auto* line = Gtk::make_managed<KvLabel>(text, brand::kvSans(12, {role, {}, {}}));
  line->align(0);
  line->set_line_wrap(true);
  line->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return line;
}

// The second dialog of the mobile run.
Task<bool> askInstallPermission(overlay::Host* host) {
  KvLabel* body = start_dialog::text(
      "用于安装Corvane的新版本安装包。\n系统会跳到设置页,打开「允许来自此来源的应用」后返回即可。\n拒绝也可以,我们会改用浏览器下载。");
  const std::optional<bool> answer =
      co_await start_dialog::show(*host, "需要允许安装应用", *body, start_dialog::noYes("用浏览器下载", "去设置"));
  // Closing the question with Escape or a tap outside gives no value and counts as a refusal, the
  // same as the browser button.
  co_return answer.value_or(false);
}

using Outcome = update_checker::CheckOutcome;

// Nothing offered: failed when the manifest could not be read, else none.
Outcome notOffered(std::exception_ptr failure) {
  // A 404 leaves the pointer null and ends as `none`; a timeout or a broken body sets it and ends
  // as `failed`.
  return failure ? Outcome{Outcome::Kind::failed, failure} : Outcome{Outcome::Kind::none, nullptr};
}

Task<Outcome> checkDesktop(std::shared_ptr<WidgetWatch> watch, std::string origin) {
  // Owned by this coroutine, so the raw pointer passed on stays valid until the error is read
  // below.
  auto failure = std::make_shared<std::exception_ptr>();
  std::optional<update_checker::DesktopRelease> offer =
      co_await update_checker::desktopOffer(std::move(origin), failure.get());
  if (!offer) co_return notOffered(*failure);
  // Asked for only now, after the wait, since the screen may have gone in the meantime.
  Gtk::Widget* screen = watch->shown();
  overlay::Host* host = screen != nullptr ? overlay::of(*screen) : nullptr;
  // A release was found but there is nowhere to show it. This still counts as offered, so that
  // outcome does not prove a dialog was seen.
  if (host == nullptr) co_return Outcome{Outcome::Kind::offered, nullptr};
  co_await showDesktop(*host, std::move(*offer));
  co_return Outcome{Outcome::Kind::offered, nullptr};
}

Task<Outcome> checkMobile(std::shared_ptr<WidgetWatch> watch, std::string origin, bool inApp) {
  auto failure = std::make_shared<std::exception_ptr>();
  std::optional<update_checker::MobileRelease> offer =
      co_await update_checker::mobileOffer(std::move(origin), failure.get());
  if (!offer) co_return notOffered(*failure);
  Gtk::Widget* screen = watch->shown();
  overlay::Host* host = screen != nullptr ? overlay::of(*screen) : nullptr;
  if (host == nullptr) co_return Outcome{Outcome::Kind::offered, nullptr};
  // Shared because the view, its button callbacks and this run each hold the state, and they end
  // at different times.
  auto state = std::make_shared<UpdateDialogState>(std::move(*offer), inApp, ApkInstaller::packageFolder());
  co_await showMobile(*host, std::move(state));
  co_return Outcome{Outcome::Kind::offered, nullptr};
}

}  // namespace

// A forced release loses every way out: no "稍后再说" button, and options(false) turns off Escape and
// the tap outside. The remaining button only opens the page and never closes the result, so the
// wait at the end does not complete.
Task<void> showDesktop(overlay::Host& host, update_checker::DesktopRelease release) {
  Gtk::Box* content = notesColumn(release.notes);
  content->get_style_context()->add_class("update-desktop");
  content->pack_start(*smallLine(kDesktopHint, KvRole::secondary), false, false);
  const bool force = release.force;
  const std::string page = release.page;
  start_dialog::Actions actions = [force, page](Returns<bool> result) {
    std::vector<Gtk::Widget*> out;
    if (!force) out.push_back(kvButton("稍后再说", "text", [result] { result.close(false); }));
    // The download page opens in the browser; the dialog stays.
    out.push_back(kvButton("去官网下载", "filled", [page] { detach(update_checker::openReleasePage(page)); }));
    return out;
  };
  co_await start_dialog::show(host, "发现新版本 v" + release.version, *content, std::move(actions),
                              start_dialog::options(!force));
}

MobileUpdateView::MobileUpdateView(std::shared_ptr<UpdateDialogState> state, Returns<bool> result)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state_(std::move(state)), result_(result) {
  get_style_context()->add_class("update-mobile");
  auto* body = notesColumn(state_->release().notes);
  status_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  body->pack_start(*status_, false, false);
  pack_start(*body, false, false);
  actions_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions_->set_halign(Gtk::ALIGN_END);
  actions_->set_margin_top(14);
  pack_start(*actions_, false, false);
  // The view is a sigc::trackable, so this connection is dropped with it even when the state lives
  // on.
  state_->changed.connect(sigc::mem_fun(*this, &MobileUpdateView::redraw));
  // The first drawing has to come last: redraw() clears and fills both boxes made above.
  redraw();
}

// The state can outlive the view through the references its callbacks hold, so it is told that the
// dialog has gone.
MobileUpdateView::~MobileUpdateView() { state_->unmount(); }

// Empties both areas and builds them anew from the state, so no widget made here may be kept
// across a change. The status area holds either the progress bar with its text or a single status
// line.
void MobileUpdateView::redraw() {
  kvClear(*status_);
  if (state_->progress()) {
    auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
    // At 0 there is no share to show yet, so the bar pulses; 0.42 fills it to 42 %.
    if (*state_->progress() > 0) {
      bar->set_fraction(*state_->progress());
    } else {
      bar->pulse();
    }
    status_->pack_start(*bar, false, false);
    status_->pack_start(*kvGap(6), false, false);
    status_->pack_start(*smallLine(state_->progressText(), KvRole::secondary), false, false);
  } else {
    const UpdateDialogState::StatusLine line = state_->statusLine();
    status_->pack_start(*smallLine(line.text, line.error ? KvRole::red : KvRole::secondary), false, false);
  }
  kvClear(*actions_);
  if (auto label = state_->dismissLabel()) {
    // Copied to a local so that the button's callback holds the result itself and not the view.
    Returns<bool> result = result_;
    actions_->pack_start(*kvButton(*label, "text", [result] { result.close(false); }), false, false);
  }
  // From an idle: the run redraws at once, and this button goes with the redraw.
  auto* run = kvButton(state_->runLabel(), "filled", [state = state_] {
    // The idle callback has its own reference to the state, which therefore survives the button
    // and the dialog.
    Glib::signal_idle().connect_once([state] { detach(state->run()); });
  });
  run->set_sensitive(state_->runEnabled());
  actions_->pack_start(*run, false, false);
  // Widgets made by a later redraw start hidden, and the show_all() in showMobile ran before they
  // existed.
  show_all_children();
}

Task<void> showMobile(overlay::Host& host, std::shared_ptr<UpdateDialogState> state) {
  overlay::Host* where = &host;
  // Set before the view exists, so it is in place for the first run. It keeps a plain pointer to
  // the host, over which the question opens as a second dialog.
  state->askInstallPermission = [where] { return askInstallPermission(where); };
  Returns<bool> result;
  auto* view = Gtk::make_managed<MobileUpdateView>(state, result);
  // No actions are given to the dialog, because the view draws its own buttons and changes them
  // with the state.
  auto* dialog = Gtk::make_managed<KvDialog>(start_dialog::title(state->title()), *view, std::vector<Gtk::Widget*>{});
  dialog->show_all();
  const overlay::DialogOptions options = start_dialog::options(!state->release().force);
  co_await host.showDialog(dialog, result, options);
}

}  // namespace update_dialog

namespace update_checker {

Task<CheckOutcome> checkForUpdateOutcome(Gtk::Widget& context, const ApiClient& client) {
  // The watch and the copied origin are all that the steps below use; neither `context` nor
  // `client` is touched after the first wait.
  auto watch = std::make_shared<WidgetWatch>(context);
  std::string origin = client.baseUrl();
  switch (platform()) {
    case Platform::desktop:
      co_return co_await update_dialog::checkDesktop(std::move(watch), std::move(origin));
    case Platform::android:
    case Platform::other:
      break;
  }
  // Android and the other platforms share this path and differ only in the flag for installing in
  // the app.
  co_return co_await update_dialog::checkMobile(std::move(watch), std::move(origin), platform() == Platform::android);
}

// The outcome is dropped, so a failed check looks the same to this caller as one that found
// nothing.
Task<void> checkForUpdate(Gtk::Widget& context, const ApiClient& client) {
  Task<CheckOutcome> check = checkForUpdateOutcome(context, client);
  co_await std::move(check);
}

}  // namespace update_checker
