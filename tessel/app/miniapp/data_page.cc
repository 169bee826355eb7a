/*
 * Shows a DataState as a scrolling list of cards and turns taps into calls on that state. The
 * state's changed signal schedules redraw(), which empties the list and builds it anew, so the
 * widgets keep no data of their own. Clear and export run as detached coroutines that share
 * ownership of the state and may outlast the page; after a wait they ask mounted() before they
 * show a message.
 */
#include "app/miniapp/data_page.h"

#include "app/miniapp/miniapp_icon.h"
#include "runtime/clipboard.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"

using page_kit::make;

namespace {

KvLabel* dataLine(const std::string& s, double size, KvInk color = KvRole::ink, int weight = 400) {
  auto* l = kit_bits::text(s, size, color, weight);
  l->set_xalign(0);
  return l;
}

Gtk::Button* textButton(const std::string& label, const std::string& cls, std::function<void()> onTap) {
  auto* b = kvButton(label, "text", std::move(onTap));
  b->get_style_context()->add_class(cls);
  return b;
}

}  // namespace

MiniAppDataPage::MiniAppDataPage(const PageContext& ctx)
    : KvPageScaffold(*page_kit::column(), [] {
        KvPageOpts o;
        o.appBar = page_kit::backBar("小程序授权与数据");
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<miniapp_data::DataState>(ctx.api(), ctx.prefs())),
      column_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("miniapp-data");
  list_ = page_kit::column(12);
  list_->set_margin_start(16);
  list_->set_margin_end(16);
  list_->set_margin_top(12);
  list_->set_margin_bottom(24);
  auto* scroller = page_kit::scroller(*list_);
  // The callback needs the pull widget before it exists, so it captures a shared slot that is
  // filled right after the widget is made. On a pull the indicator is put away at once and the
  // load runs on without it.
  auto self = std::make_shared<KvPullRefresh*>(nullptr);
  auto* pull = make<KvPullRefresh>(*scroller, [self, st = state_] {
    (*self)->setRefreshing(false);
    detach(st->load());
  });
  *self = pull;
  column_.pack_start(*pull, false, false);
  column_.pack_start(*scroller, true, true);
  state_->changed.connect([this] { redraw_.schedule(); });
  show_all();
}

// Callbacks and running coroutines may still hold the state, so it is told that the page is gone;
// from then on their mounted() checks fail.
MiniAppDataPage::~MiniAppDataPage() { state_->unmount(); }

// GTK may realize a widget again after it was unrealized; started_ keeps the load to the first
// time. The redraw comes before the load so that the spinner is there while the request runs.
void MiniAppDataPage::on_realize() {
  KvPageScaffold::on_realize();
  if (started_) return;
  started_ = true;
  redraw();
  detach(state_->load());
  state_->readPrefs();
}

void MiniAppDataPage::redraw() {
  const auto& s = *state_;
  kvClear(*list_);
  auto* intro = dataLine("每个小程序的数据按「应用 + 你的账号」隔离,开发者不能从服务端读取。你可以随时导出、清空;注销账号时全部删除。",
                         12, KvRole::secondary);
  list_->pack_start(*intro, false, false);
  if (s.error()) {
    auto* e = dataLine(*s.error(), 13, KvRole::red);
    e->get_style_context()->add_class("miniapp-data-error");
    list_->pack_start(*e, false, false);
  }
  // No list and no error means the first load is still running. A failed reload leaves the old
  // list in place, so the error line then stands above the old cards.
  if (!s.items() && !s.error()) list_->pack_start(*page_kit::spinner(), false, false);
  if (s.items() && s.items()->empty()) {
    auto* none = dataLine("还没用过小程序", 14, KvRole::secondary);
    none->set_xalign(0.5);
    none->set_margin_top(32);
    list_->pack_start(*none, false, false);
  }
  if (s.items())
    for (const auto& item : *s.items()) list_->pack_start(*card(item), false, false);
  if (s.tester()) {
    KvEntryTileOpts o;
    o.subtitle = "安卓可在电脑 chrome://inspect 里调试页面;菜单里多一项桥调用日志";
    auto* sw = make<KvSwitch>(s.debug(), [st = state_](bool on) { st->setDebug(on); });
    sw->get_style_context()->add_class("miniapp-debug-switch");
    o.trailing = sw;
    auto* tile = make<KvEntryTile>("小程序调试", o);
    auto* group = make<KvEntryGroup>(std::vector<Gtk::Widget*>{tile}, std::string("开发者选项"));
    group->get_style_context()->add_class("miniapp-dev-group");
    list_->pack_start(*group, false, false);
  }
  list_->show_all();
}

// The button callbacks keep copies of the item or its id, because a reload replaces the vector
// that the reference points into while the buttons can still be pressed.
Gtk::Widget* MiniAppDataPage::card(const models::MiniAppDataItem& item) {
  auto* box = page_kit::column(8);
  auto* head = page_kit::row(12);
  head->pack_start(*make<MiniAppIcon>(item.card, ctx_.api(), 36), false, false);
  auto* words = page_kit::column(2);
  words->pack_start(*dataLine(item.card.name, 14, KvRole::ink, 600), false, false);
  auto* usage = dataLine(miniapp_data::usageLine(item), 12, KvRole::secondary);
  usage->get_style_context()->add_class("miniapp-usage");
  words->pack_start(*usage, false, false);
  head->pack_start(*words, true, true);
  box->pack_start(*head, false, false);
  const std::string appid = item.card.appid;
  if (std::find(item.grants.begin(), item.grants.end(), "profile") != item.grants.end()) {
    auto* grant = page_kit::row(8);
    grant->get_style_context()->add_class("miniapp-grant");
    grant->pack_start(*dataLine("已授权:昵称和头像", 12), false, false);
    grant->pack_start(*textButton("撤回", "miniapp-revoke", [st = state_, appid] { detach(st->revoke(appid)); }), false, false);
    box->pack_start(*grant, false, false);
  }
  auto* remove = textButton("移除", "miniapp-remove", [this, item] { clear(item, true); });
  remove->get_style_context()->add_class("kv-danger-text");
  auto* actions = kv_wrap::flow({textButton("导出", "miniapp-export", [this, item] { exportData(item); }),
                                 textButton("清空云存储", "miniapp-clear", [this, item] { clear(item, false); }), remove},
                                4);
  box->pack_start(*actions, false, false);
  auto* c = make<KvCard>(*box);
  c->get_style_context()->add_class("miniapp-data-card");
  return c;
}

// The coroutine takes its data as parameters, not captures: the lambda object is gone once this
// statement ends, while parameters live in the coroutine's frame across its waits.
void MiniAppDataPage::clear(const models::MiniAppDataItem& item, bool all) {
  detach([](PageContext ctx, std::shared_ptr<miniapp_data::DataState> st, std::string appid, std::string name,
            bool all) -> Task<void> {
    const auto [title, text] = miniapp_data::clearQuestion(name, all);
    auto* content = kit_bits::text(text, 14, KvRole::secondary);
    content->set_xalign(0);
    content->set_size_request(280, -1);
    auto asked = ctx.ask(title, *content, "取消", "确定");
    const std::optional<bool> yes = co_await asked;
    // An empty answer counts as no, just like false. The page may also have closed while the
    // question was open, and then nothing is deleted.
    if (yes != true || !st->mounted()) co_return;
    const auto failed = co_await st->clear(appid, all);
    if (failed && st->mounted()) ctx.snack(*failed);
  }(ctx_, state_, item.card.appid, item.card.name, all));
}

// A success yields an Export and a failure a plain message, told apart by the variant's type. The
// text is copied even when the page closed during the request; only the snack needs a mounted
// page.
void MiniAppDataPage::exportData(const models::MiniAppDataItem& item) {
  detach([](PageContext ctx, std::shared_ptr<miniapp_data::DataState> st, std::string appid,
            std::string name) -> Task<void> {
    auto got = co_await st->exportData(appid, name);
    if (auto* e = std::get_if<miniapp_data::Export>(&got)) {
      // Only the clipboard, at the user's press: never a file or the log.
      clipboard::setText(e->text);
      if (st->mounted()) ctx.snack(e->message);
    } else if (st->mounted()) {
      ctx.snack(std::get<std::string>(got));
    }
  }(ctx_, state_, item.card.appid, item.card.name));
}
