/*
 * Lets a user delete the account in two steps and offers a sheet with the legal texts. open()
 * pushes the page; ticking the box enables the delete button, which starts _confirmAndDelete().
 * That coroutine asks again in a dialog with a countdown, deletes the account on the server, and
 * then logs out of push and clears the local session through forgetAccount(). The page may close
 * while it waits, so it checks a guard before touching members again and works with local copies
 * after that.
 */
#include "shared/service/account_deletion_page.h"

#include <gtkmm.h>

#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/start/push_service.h"
#include "runtime/widget_watch.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "shared/start/legal.h"

namespace account_deletion_page {

namespace {

using Open = Task<void> (*)(Gtk::Widget&);

// A row titled in the brand blue: closes the sheet, then opens its text from the opener.
Gtk::Widget* row(const std::string& title, const std::string& icon, const std::string& cls, Open open,
                 std::shared_ptr<WidgetWatch> opener) {
  auto* r = page_kit::row(12);
  r->set_margin_start(18);
  r->set_margin_end(18);
  r->set_margin_top(14);
  r->set_margin_bottom(14);
  r->pack_start(*page_kit::make<KvIcon>(icon, 20, KvRole::blue), false, false);
  auto* l = page_kit::make<KvLabel>(title, brand::kvSans(15, {KvRole::blue, 500, {}}));
  l->set_xalign(0);
  r->pack_start(*l, true, true);
  auto* tap = page_kit::make<KvTap>();
  tap->add(*r);
  tap->get_style_context()->add_class(cls);
  tap->setOnTap([tap, open, opener] {
    overlay::Host::close(*tap);
    // The text opens from the widget that raised the sheet, because this row belongs to the sheet
    // just closed. If shown() gives null, the tap only closes the sheet.
    if (Gtk::Widget* from = opener->shown()) detach(open(*from));
  });
  return tap;
}

}  // namespace

void showLegalSheet(Gtk::Widget& context) {
  // Shared by the builder and both rows and captured by value, so it outlives this function, which
  // returns while the sheet is still open.
  auto opener = std::make_shared<WidgetWatch>(context);
  auto builder = [opener]() -> Gtk::Widget* {
    auto* col = page_kit::column(0);
    col->get_style_context()->add_class("legal-sheet");
    col->set_margin_bottom(12);
    col->pack_start(*row("《用户协议》", "article", "legal-terms", &LegalPage::showTerms, opener), false, false);
    col->pack_start(*row("《隐私政策》", "privacy_tip", "legal-privacy", &LegalPage::showPrivacy, opener), false, false);
    col->show_all();
    return col;
  };
  detach(responsive::kvShowSheet(context, builder));
}

// Clears the session first, then runs the app's own clean-up if one is set; calling an empty
// std::function would throw. If clearing throws, the hook is skipped. Both arguments are
// references held across a suspension, so the caller must keep them alive until the task ends.
Task<void> forgetAccount(ApiClient& api, const DeletionApp& app) {
  co_await api.clearSession();
  if (app.forgetDevice) app.forgetDevice();
}

void open(const PageContext& ctx, std::function<void(const PageContext&)> onAccountDeleted, DeletionApp app) {
  detach(ctx.push(page_kit::make<AccountDeletionPage>(ctx, std::move(onAccountDeleted), std::move(app))));
}

}  // namespace account_deletion_page

namespace {

KvLabel* para(const std::string& s, double size, KvInk ink, int weight = 400, std::optional<double> height = {}) {
  auto* l = page_kit::make<KvLabel>(s, brand::kvSans(size, {ink, weight, height}));
  l->set_xalign(0);
  l->set_line_wrap(true);
  // Breaks inside a word when it does not fit on a line by itself, so long text cannot force the
  // page wider.
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

}  // namespace

AccountDeletionPage::AccountDeletionPage(const PageContext& ctx, std::function<void(const PageContext&)> onAccountDeleted,
                                         DeletionApp app)
    : KvPageScaffold(*page_kit::column(), KvPageOpts{.appBar = page_kit::backBar("注销账号")}),
      ctx_(ctx),
      onAccountDeleted_(std::move(onAccountDeleted)),
      app_(std::move(app)) {
  get_style_context()->add_class("account-deletion-page");
  auto* col = page_kit::column(12);
  page_kit::padded(*col, 20, 20);
  auto* icon = page_kit::make<KvIcon>("warning_amber", 48, KvRole::red);
  icon->set_halign(Gtk::ALIGN_START);
  col->pack_start(*icon, false, false);
  col->pack_start(*para("注销前请确认你已了解:", 18, KvRole::ink, 700), false, false);
  col->pack_start(*para("· 账号将被匿名化删除,无法恢复,手机号可重新注册;\n"
                        "· 未核销的团购券会自动全额原路退款;平台发的优惠券作废;\n"
                        "· 使用行为记录立即删除,实名信息一并删除;\n"
                        "· 交易与账务记录按法律要求留存(不再与你的身份关联);\n"
                        "· 有进行中的订单或未结清款项时无法注销,需先完结;\n"
                        "· 商家账号涉及店铺资质与结算,需通过客服工单办理。",
                        14, KvRole::secondary, 400, 1.9),
                  false, false);
  auto* privacy = kvButton("查看《隐私政策》中关于注销的完整说明", "text", [this] { detach(LegalPage::showPrivacy(*this)); });
  privacy->get_style_context()->add_class("kv-link-blue");
  // A GTK button holds a single child, so the label made by kvButton must go before the styled one
  // can be added.
  if (privacy->get_child()) privacy->remove();
  privacy->add(*kit_bits::text("查看《隐私政策》中关于注销的完整说明", 14, KvRole::blue));
  privacy->set_halign(Gtk::ALIGN_START);
  col->pack_start(*privacy, false, false);
  agree_ = page_kit::make<Gtk::CheckButton>();
  agree_->add(*kit_bits::text("我已了解上述后果,确认要注销账号", 14, KvRole::ink));
  agree_->get_style_context()->add_class("deletion-agree");
  agree_->signal_toggled().connect([this] { setAgreed(agree_->get_active()); });
  col->pack_start(*agree_, false, false);
  delete_ = kvButton("注销账号", "filled", [this] { detach(_confirmAndDelete()); });
  delete_->get_style_context()->add_class("kv-danger-filled");
  delete_->get_style_context()->add_class("deletion-delete");
  col->pack_start(*delete_, false, false);
  auto* keep = kvButton("我再想想,继续使用", "outlined", [this] {
    // Removes this page by identity, and only when the navigator has something to go back to.
    if (ctx_.navigator().canPop()) ctx_.navigator().removeRoute(*this);
  });
  keep->get_style_context()->add_class("deletion-keep");
  col->pack_start(*keep, false, false);
  static_cast<Gtk::Box&>(body()).pack_start(*page_kit::scroller(*col), true, true);
  body().show_all();
  // Sets the delete button's first state; redraw() uses delete_, so it cannot run before the
  // button exists.
  redraw();
}

void AccountDeletionPage::setAgreed(bool on) {
  agreed_ = on;
  // set_active() emits toggled, which calls this method again. By then the box already equals on,
  // so the nested call skips this line and the recursion ends after one level.
  if (agree_->get_active() != on) agree_->set_active(on);
  redraw();
}

void AccountDeletionPage::redraw() {
  delete_->set_label(busy_ ? "注销中…" : "注销账号");
  // Being busy also disables the button, so a second deletion cannot be started from it while the
  // first is running.
  delete_->set_sensitive(agreed_ && !busy_);
}

Task<void> AccountDeletionPage::_confirmAndDelete() {
  // The guard and the context are taken before the first wait, since the page can be destroyed
  // during any of the waits below.
  WeakGuard alive = life_.guard();
  PageContext ctx = ctx_;
  {
    Returns<bool> answer;
    auto* text = para("注销后账号将被匿名化,无法恢复。\n此操作不可撤销,请再次确认。", 14, KvRole::ink, 400, 1.6);
    text->set_size_request(280, -1);
    auto* no = kvButton("我再想想", "filled", [answer] { answer.close(false); });
    no->get_style_context()->add_class("deletion-dialog-cancel");
    auto* yes = kvButton("确认注销(5)", "text", [answer] { answer.close(true); });
    yes->get_style_context()->add_class("deletion-dialog-confirm");
    yes->set_sensitive(false);
    auto* dialog = page_kit::make<KvDialog>(kit_bits::text("确认注销账号?", 17, KvRole::ink, 600), *text,
                                            std::vector<Gtk::Widget*>{no, yes});
    dialog->get_style_context()->add_class("deletion-dialog");
    dialog->show_all();
    auto remaining = std::make_shared<int>(5);
    // Created before the timer starts so that the callback can hold the handle and cancel its own
    // timer at zero.
    auto tick = std::make_shared<timer::Handle>();
    *tick = timer::every(std::chrono::seconds(1), [remaining, yes, tick] {
      // Runs once a second: the first tick turns 5 into 4 and shows "确认注销(4)". The fifth reaches
      // 0, drops the number, enables the button and stops the timer.
      if (*remaining > 0) --*remaining;
      yes->set_label(*remaining > 0 ? "确认注销(" + std::to_string(*remaining) + ")" : "确认注销");
      yes->set_sensitive(*remaining == 0);
      if (*remaining == 0) tick->cancel();
    });
    Task<std::optional<bool>> shown = ctx.overlay().showDialog(dialog, answer, overlay::DialogOptions{});
    const std::optional<bool> confirmed = co_await std::move(shown);
    // The callback holds a plain pointer to the confirm button, so it must not run once the dialog
    // is gone.
    tick->cancel();  // however it closed
    // A dialog closed without an answer yields no value and counts as a refusal. Nothing has been
    // sent to the server up to here.
    if (!confirmed.value_or(false) || !alive) co_return;
  }
  busy_ = true;
  redraw();
  ApiClient& api = ctx.api();
  // Copied while the page is known to exist, because the hooks are still needed if it closes
  // during the calls below.
  DeletionApp app = app_;
  std::optional<std::string> failure;
  bool deleted = false;
  try {
    Task<nlohmann::ordered_json> call = api.deleteAccount();
    co_await std::move(call);
    // Set before the local clean-up, so if a later step throws and the page has closed, the app is
    // still told that the account is gone.
    deleted = true;
    co_await PushService::onLogout();
    co_await account_deletion_page::forgetAccount(api, app);
  } catch (const Cancelled&) {
    // Must precede the catch-all, which would otherwise turn a cancellation into an error message.
    throw;
  } catch (...) {
    failure = api_errors::messageOf(std::current_exception(), "注销没有完成,请稍后再试");
  }
  if (!alive) {
    // Closed meanwhile: the session went, so the app-wide services must hear of it.
    if (deleted && app.authChanged) app.authChanged();
    co_return;
  }
  if (failure) {
    ctx.snack(*failure, 4000);
  } else {
    ctx.snack("账号已注销,感谢你曾经的支持", 4000);
    if (onAccountDeleted_) onAccountDeleted_(ctx);
  }
  // Tested again because the callback may have closed the page, and the lines below write to its
  // members.
  if (!alive) co_return;
  busy_ = false;
  redraw();
}
