/*
 * Builds the settings page and the about page, and carries out the device and account actions
 * behind their rows. Both pages are a column of tiles grouped into cards, put together once in the
 * constructor from the sign-in state and remote copy of that moment. Row taps either open another
 * area through the page context or call a SettingsPage method that ends in a snack or a return to
 * the first page. The update check and sign-out are coroutines that may outlive the page, so each
 * takes a guard from life_ before its first wait and tests it afterwards.
 */
#include "app/profile/settings_page.h"

#include <gtkmm.h>

#include "app/destinations.h"
#include "app/session.h"
#include "runtime/navigator.h"
#include "runtime/num_format.h"
#include "runtime/prefs.h"
#include "runtime/url_launcher.h"
#include "shared/client/api_client.h"
#include "shared/client/api_config.h"
#include "shared/client/api_errors.h"
#include "shared/kit/brand_art.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/net_image.h"
#include "shared/kit/page_kit.h"
#include "shared/service/account_deletion_page.h"
#include "shared/start/push_service.h"
#include "shared/start/remote_copy.h"
#include "shared/start/update_checker.h"

using page_kit::make;

namespace settings_page {

// The cast to double comes before the divisions, which would otherwise drop the fraction: 3670016
// bytes / 1024 / 1024 gives 3.5, shown as "3.5 MB".
std::string clearedText(size_t bytes) {
  return "已清理图片缓存(" + num_format::fixed(static_cast<double>(bytes) / 1024 / 1024, 1) + " MB)";
}

Task<void> signOut(ApiClient& client) {
  // The push logout starts before the session is cleared and runs on its own, so a slow one
  // doesn't hold up sign-out.
  detach(PushService::onLogout());
  Task<void> cleared = client.clearSession();
  co_await std::move(cleared);
  // Moves only after the clear has finished, so whoever reacts to the counter finds the session
  // already gone. If the clear throws, the counter stays and the exception reaches the caller.
  session::bumpAuthTick();
}

}  // namespace settings_page

namespace {

// One scrolling column: with large text the rows run past a short window.
KvPageOpts barOf(const std::string& title) {
  KvPageOpts o;
  o.appBar = page_kit::backBar(title);
  o.scrolls = true;
  return o;
}

KvEntryTile* tile(const std::string& title, KvEntryTileOpts o, const std::string& cls) {
  auto* t = make<KvEntryTile>(title, std::move(o));
  t->get_style_context()->add_class(cls);
  return t;
}

// Rows of one card with 1 px dividers between them.
Gtk::Widget* rowsCard(const std::vector<Gtk::Widget*>& rows) {
  auto* col = page_kit::column(0);
  for (size_t i = 0; i < rows.size(); ++i) {
    // The divider goes before each row but the first, so n rows get n - 1 dividers and none at the
    // card's edges.
    if (i > 0) col->pack_start(*kvDivider(), false, false);
    col->pack_start(*rows[i], false, false);
  }
  return make<KvCard>(*col, nullptr, 0);
}

// After account deletion or sign-out: back to the home page.
void backToFirst(const PageContext& ctx) { ctx.navigator().popUntilFirst(); }

}  // namespace

// The column made here goes to the base class, and the constructor gets it back through body().
// The cast to Gtk::Box below relies on that, so the widget passed up must stay a box.
SettingsPage::SettingsPage(const PageContext& ctx) : KvPageScaffold(*page_kit::column(0), barOf("设置")), ctx_(ctx) {
  get_style_context()->add_class("settings-page");
  // With nothing stored yet, notifications count as on.
  notify_ = ctx.prefs().getBool(settings_page::kNotifyKey).value_or(true);
  // Read once: the account rows and the account group are decided here and don't follow a later
  // sign-in while the page is open.
  const bool in = ctx.api().signedIn();
  auto& col = static_cast<Gtk::Box&>(body());
  col.set_valign(Gtk::ALIGN_START);
  page_kit::padded(col, 16, 12);

  std::vector<Gtk::Widget*> rows;
  {
    notifySwitch_ = make<KvSwitch>(notify_, [this](bool on) { setNotify(on); }, false, "订单状态通知");
    notifySwitch_->get_style_context()->add_class("notify-switch");
    KvEntryTileOpts o;
    o.icon = "notifications";
    o.subtitle = "系统权限在手机设置中管理";
    o.trailing = notifySwitch_;
    // A tap on the row does the same as the switch: both end in setNotify, the row with the
    // opposite of the current value.
    o.onTap = [this] { setNotify(!notify_); };
    rows.push_back(tile("订单状态通知", o, "settings-notify"));
  }
  {
    KvEntryTileOpts o;
    o.icon = "cleaning_services";
    o.subtitle = "不影响账号数据";
    o.onTap = [this] { clearCache(); };
    rows.push_back(tile("清除缓存", o, "settings-cache"));
  }
  {
    auto* end = page_kit::row(0);
    updateSpinner_ = make<Gtk::Spinner>();
    updateSpinner_->set_size_request(16, 16);
    // Keeps the show_all at the end of the constructor from revealing the spinner. It appears only
    // when checkUpdate shows it in the chevron's place.
    updateSpinner_->set_no_show_all(true);
    updateChevron_ = make<KvIcon>("chevron_right", 20, KvRole::tertiary);
    end->pack_start(*updateSpinner_, false, false);
    end->pack_start(*updateChevron_, false, false);
    KvEntryTileOpts o;
    o.icon = "system_update";
    o.trailing = end;
    // The handler can't wait for a coroutine, so the check is detached; checkUpdate itself turns
    // away a second run.
    o.onTap = [this] { detach(checkUpdate()); };
    updateRow_ = tile("检查更新", o, "settings-update");
    rows.push_back(updateRow_);
  }
  if (in) {
    KvEntryTileOpts o;
    o.icon = "lock";
    // Captures a copy of the context and not the page, as do the other rows that only open
    // something.
    o.onTap = [ctx] { ctx.dest().chatAdmin.chatSettings(ctx); };
    // The first half of the title can be replaced by remote copy; with the fallback it reads
    // "聊天与隐私".
    rows.push_back(tile(RemoteCopy::text("nav.chat", "聊天") + "与隐私", o, "settings-chat"));
    KvEntryTileOpts m;
    m.icon = "apps";
    m.onTap = [ctx] { ctx.dest().profile.miniAppData(ctx); };
    rows.push_back(tile("小程序授权与数据", m, "settings-miniapps"));
  }
  {
    KvEntryTileOpts o;
    o.icon = "description";
    o.onTap = [this] { account_deletion_page::showLegalSheet(*this); };
    rows.push_back(tile("用户协议与隐私政策", o, "settings-legal"));
    KvEntryTileOpts a;
    a.icon = "info";
    a.onTap = [ctx] { detach(ctx.push(make<AboutPage>(ctx))); };
    rows.push_back(tile("关于我们", a, "settings-about"));
  }
  col.pack_start(*rowsCard(rows), false, false);

  if (in) {
    col.pack_start(*kvGap(18), false, false);
    KvEntryTileOpts d;
    d.icon = "devices";
    d.onTap = [ctx] { ctx.dest().profile.loginDevices(ctx); };
    KvEntryTileOpts out;
    out.icon = "logout";
    out.onTap = [this] { detach(signOut()); };
    KvEntryTileOpts del;
    del.icon = "person_off";
    del.value = "不可逆";
    del.valueColor = KvRole::red;
    del.onTap = [ctx] {
      // The callback uses the context it is handed and captures nothing from this page, so it
      // still works if the page is gone by then. The sign-in counter moves first, then the stack
      // goes back to the home page.
      ctx.dest().profile.accountDeletion(ctx, [](const PageContext& done) {
        session::bumpAuthTick();
        backToFirst(done);
      });
    };
    auto* group = make<KvEntryGroup>(std::vector<Gtk::Widget*>{tile("已登录的网页和电脑", d, "settings-devices"),
                                                               tile("退出登录", out, "settings-logout"),
                                                               tile("注销账号", del, "settings-delete")},
                                     std::string("账号"));
    col.pack_start(*group, false, false);
  }
  col.show_all();
}

void SettingsPage::setNotify(bool on) {
  notify_ = on;
  // Needed for taps on the row, where the switch itself hasn't been touched.
  notifySwitch_->setValue(on);
  // A failed write keeps the shown value and says nothing.
  if (!ctx_.prefs().setBool(settings_page::kNotifyKey, on)) return;
  ctx_.snack(on ? "已开启订单通知" : "已关闭订单通知(仍可在 App 内查看订单状态)");
}

void SettingsPage::clearCache() {
  // The size has to be read before clearing, or the message would report an empty cache.
  const size_t bytes = net_image::memoryBytes();
  net_image::clearMemory();
  ctx_.snack(settings_page::clearedText(bytes));
}

Task<void> SettingsPage::checkUpdate() {
  // checking_ stays true from here until the outcome is in, so only one check runs per page.
  if (checking_) co_return;
  const WeakGuard alive = life_.guard();
  checking_ = true;
  updateRow_->set_sensitive(false);
  updateChevron_->hide();
  updateSpinner_->show();
  updateSpinner_->start();
  Task<update_checker::CheckOutcome> check = update_checker::checkForUpdateOutcome(*this, ctx_.api());
  const update_checker::CheckOutcome outcome = co_await std::move(check);
  // The page may have been closed during the wait, and its widgets with it. Nothing of this object
  // may be touched before this test.
  if (!alive) co_return;
  checking_ = false;
  updateSpinner_->stop();
  updateSpinner_->hide();
  updateChevron_->show();
  updateRow_->set_sensitive(true);
  // Only a failure gets its own message. Every other outcome ends in the same text, which says
  // that a new version is announced by a dialog.
  if (outcome.kind == update_checker::CheckOutcome::Kind::failed)
    ctx_.snack(api_errors::messageOf(outcome.error, "检查更新失败,请稍后再试"));
  else ctx_.snack("已是最新版本(有新版会弹窗提示)");
}

Task<void> SettingsPage::signOut() {
  const WeakGuard alive = life_.guard();
  // A copy in the coroutine's frame: ctx_ goes away with the page, and the page may close while
  // the session is being cleared.
  const PageContext ctx = ctx_;
  // Needs the namespace in front, since a plain signOut here would find this method again.
  Task<void> out = settings_page::signOut(ctx.api());
  co_await std::move(out);
  // Goes home only if this page still exists; if it was closed meanwhile, the user's place in the
  // stack is left alone.
  if (alive) backToFirst(ctx);
}

// ---------------------------------------------------------------- about

namespace {

// Fire and forget. The address is passed to the inner coroutine by value, so it lives in that
// coroutine's frame after this function and the lambda have ended. Catching everything inside
// keeps a failed launch from escaping the detached task.
void openOutside(std::string url) {
  auto run = [](std::string u) -> Task<void> {
    try {
      Task<void> launched = url_launcher::launch(std::move(u), url_launcher::LaunchMode::externalApplication);
      co_await std::move(launched);
    } catch (...) {
      // Launch failures are ignored.
    }
  };
  detach(run(std::move(url)));
}

}  // namespace

AboutPage::AboutPage(const PageContext&) : KvPageScaffold(*page_kit::column(12), barOf("关于我们")) {
  get_style_context()->add_class("about-page");
  auto& col = static_cast<Gtk::Box&>(body());
  col.set_valign(Gtk::ALIGN_START);
  page_kit::padded(col, 24, 24);
  auto* logo = make<BrandLogo>(72);
  logo->set_halign(Gtk::ALIGN_CENTER);
  col.pack_start(*logo, false, false);
  auto* word = make<KvLabel>("Corvane", brand::kvSans(24, {KvRole::ink, 700, {}}));
  word->set_xalign(0.5);
  col.pack_start(*word, false, false);
  auto* version = make<KvLabel>(std::string("v") + KV_APP_VERSION + " (" + KV_BUILD_NUMBER + ")",
                                brand::kvSans(12, {KvRole::secondary}));
  version->set_xalign(0.5);
  version->get_style_context()->add_class("about-version");
  col.pack_start(*version, false, false);
  // Remote copy can hide the tagline altogether as well as replace its text.
  if (RemoteCopy::shown("about.tagline")) {
    auto* tagline = make<KvLabel>(RemoteCopy::text("about.tagline",
                                                   "低抽成、账目透明的本地生活服务平台\n外卖 5% 封顶 · 配送费 100% 归骑手 · "
                                                   "每一单资金流向可查"),
                                  brand::kvSans(13, {KvRole::secondary, 400, 1.6}));
    tagline->set_justify(Gtk::JUSTIFY_CENTER);
    tagline->set_xalign(0.5);
    tagline->set_line_wrap(true);
    tagline->get_style_context()->add_class("about-tagline");
    col.pack_start(*tagline, false, false);
  }
  // An empty url marks a row that only shows its value; the loop below gives such a row no tap
  // handler.
  struct Row {
    std::string title, icon, value, url, cls;
  };
  std::vector<Row> table = {
      {"运营主体", "business", KV_COMPANY_NAME, "", "about-company"},
      {"客服电话", "phone", KV_SUPPORT_PHONE, std::string("tel:") + KV_SUPPORT_PHONE, "about-phone"},
      {"客服邮箱", "mail", KV_SUPPORT_MAIL, std::string("mailto:") + KV_SUPPORT_MAIL, "about-mail"},
      {"官方网站", "language", api_config::webHost(), api_config::webOrigin(), "about-site"},
      {"ICP 备案号", "verified", KV_ICP_NUMBER, KV_ICP_LOOKUP_URL, "about-icp"},
  };
  // Appears only when remote copy supplies a licence text, always as the last row and without a
  // link.
  if (!RemoteCopy::avLicense().empty()) table.push_back({"视听许可证", "live_tv", RemoteCopy::avLicense(), "", "about-av"});
  std::vector<Gtk::Widget*> rows;
  for (const Row& r : table) {
    KvEntryTileOpts o;
    o.icon = r.icon;
    o.value = r.value;
    // Copies the address into the handler, because the table is local and gone once the
    // constructor returns.
    if (!r.url.empty()) o.onTap = [url = r.url] { openOutside(url); };
    rows.push_back(tile(r.title, o, r.cls));
  }
  col.pack_start(*rowsCard(rows), false, false);
  auto* legal = make<KvTap>();
  legal->add(*make<KvLabel>("《用户协议》与《隐私政策》", brand::kvSans(13, {KvRole::blue, 500, {}})));
  // The sheet opens from the tapped widget. The pointer is good whenever the handler runs, as the
  // handler belongs to that same widget.
  legal->setOnTap([legal] { account_deletion_page::showLegalSheet(*legal); });
  legal->set_halign(Gtk::ALIGN_CENTER);
  legal->get_style_context()->add_class("about-legal");
  col.pack_start(*legal, false, false);
  col.show_all();
}
