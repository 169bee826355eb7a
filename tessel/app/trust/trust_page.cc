/*
 * Shows the public ledger's figures next to this device's own check of them. The constructor
 * builds a stack of spinner, error and content, then starts two independent tasks on the shared
 * state, one loading the statistics and one verifying the ledger. Both report through the state's
 * changed signal, which schedules redraw; redraw picks the visible child and rebuilds the cards
 * from the state. Tasks and retry handlers hold the state by shared pointer, so it can outlive the
 * page.
 */
#include "app/trust/trust_page.h"

#include "app/destinations.h"
#include "app/trust/transparency_page.h"
#include "app/trust/trust_widgets.h"
#include "runtime/url_launcher.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/ui_bits.h"
#include "shared/models/lenient.h"
#include "shared/start/analytics.h"

using namespace trust_widgets;

namespace {

// The tile is inert unless onTap is set: only then does it get the help icon and the KvTap
// wrapper. The returned widget is therefore either the tile itself or the wrapper around it.
Gtk::Widget* principle(const std::string& value, const std::string& caption, KvRole role, std::function<void()> onTap) {
  auto* tile = Gtk::make_managed<TintBox>(role, 0.08, 0.22, 12);
  auto* inner = column(2);
  inner->set_margin_start(12);
  inner->set_margin_end(12);
  inner->set_margin_top(10);
  inner->set_margin_bottom(10);
  inner->pack_start(*text(value, 22, role, 700), false, false);
  auto* cap = row(4);
  cap->pack_start(*text(caption, 11, KvRole::secondary), false, false);
  if (onTap) cap->pack_start(*Gtk::make_managed<KvIcon>("help_outline", 13, KvRole::secondary), false, false);
  inner->pack_start(*cap, false, false);
  tile->pack_start(*inner, false, false);
  if (!onTap) return tile;
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  tap->add(*tile);
  return tap;
}

}  // namespace

TrustPage::TrustPage(const PageContext& ctx)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), state_(std::make_shared<trust::TrustState>(ctx.api(), ctx.prefs())),
      errorHolder_(Gtk::ORIENTATION_VERTICAL), content_(Gtk::ORIENTATION_VERTICAL, 14) {
  get_style_context()->add_class("kv-trust-page");
  content_.set_border_width(16);
  // The refresh callback captures this copy instead of the page, so a load it started keeps a
  // valid state even if the page closes meanwhile.
  auto state = state_;
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  spinner->set_size_request(32, 32);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  stack_.add(*spinner, "spinner");
  stack_.add(errorHolder_, "error");
  stack_.add(*refreshableList(content_, [state]() { return state->load(); }), "content");
  pack_start(*pageFrame("账目透明", stack_, 720), true, true);
  // Drawn from an idle, so a retry or header tap never deletes the button it came from while
  // its handler runs.
  state_->changed.connect(sigc::track_obj([this] { redraw_.schedule(); }, *this));
  // GtkStack switches only to a child that is itself visible, so everything is shown before redraw
  // chooses one. The signal is already connected and the tasks start last, so no change of theirs
  // goes unseen.
  show_all();
  redraw();
  Analytics::track("view_trust");
  detach(state_->load());
  // Not chained to load: a slow ledger check doesn't hold back the figures, and the card shows its
  // progress line until the check ends.
  detach(state_->verify());
}

// Tasks still running keep the state alive; unmounting tells them, when they resume, that there is
// no page left to update.
TrustPage::~TrustPage() { state_->unmount(); }

std::string TrustPage::mode() const { return stack_.get_visible_child_name(); }

// An error wins over statistics, and having neither means the first load is still under way. Only
// past both checks may the cards be built, since they dereference stats().
void TrustPage::redraw() {
  const trust::TrustState& s = *state_;
  if (s.error()) {
    auto state = state_;
    auto* empty = Gtk::make_managed<EmptyState>("cloud_off", "暂时打不开,下拉重试\n" + *s.error(), std::string("重试"),
                                                [state] { detach(state->load()); });
    showIn(errorHolder_, Gtk::make_managed<KvRefreshableEmpty>([state]() { return state->load(); }, *empty));
    stack_.set_visible_child("error");
    return;
  }
  if (!s.stats()) {
    stack_.set_visible_child("spinner");
    return;
  }
  // The cards are rebuilt on each pass, so no pointer to one may be kept between redraws. Without
  // clearing, the new cards would be added below the old ones.
  kvClear(content_);
  auto* tiles = row(10);
  tiles->set_homogeneous(true);
  tiles->pack_start(*principle("5%", "商家佣金上限", KvRole::accent, [this] { detach(ctx_.dest().checkoutPages.fivePercent(ctx_)); }));
  tiles->pack_start(*principle("100%", "配送费归骑手", KvRole::green, nullptr));
  tiles->pack_start(*principle("2%", "团购核销费率", KvRole::amber, nullptr));
  content_.pack_start(*tiles, false, false);
  content_.pack_start(*witnessCard(), false, false);
  content_.pack_start(*flowCard(), false, false);

  auto* entry = row(12);
  entry->pack_start(*Gtk::make_managed<KvIcon>("fact_check", 24, KvRole::accent, true), false, false);
  auto* words = column(2);
  words->pack_start(*text("平台体检 · 十项公开数据", 15, KvRole::ink, 600), false, false);
  words->pack_start(*text("每日核账、资金去向、平台赔付、可用率、派单算法……数字难看也照实显示", 12, KvRole::secondary), false, false);
  entry->pack_start(*words, true, true);
  auto* chevron = Gtk::make_managed<KvIcon>("chevron_right", 22, KvRole::secondary);
  chevron->set_valign(Gtk::ALIGN_CENTER);
  entry->pack_end(*chevron, false, false);
  auto* checkup = Gtk::make_managed<KvCard>(
      *entry, [this] { detach(ctx_.push(Gtk::make_managed<TransparencyPage>(ctx_), "transparency")); });
  checkup->get_style_context()->add_class("kv-checkup-entry");
  content_.pack_start(*checkup, false, false);
  content_.pack_start(*text("以上数字与平台公开账本同源。账本按日生成哈希锚点首尾相链,改历史任何一分钱都会断链;任何人都可以运行见证节点独立复核。", 11.5,
                            KvRole::secondary),
                      false, false);
  // GTK 3 widgets start hidden, so the rebuilt cards must be shown again; the show_all in the
  // constructor ran before they existed.
  content_.show_all();
  stack_.set_visible_child("content");
}

// Combines the server's node and chain figures with the state of the local check. Requires loaded
// statistics, which redraw has tested before calling.
Gtk::Widget* TrustPage::witnessCard() {
  const trust::TrustState& s = *state_;
  const trust::Json& stats = *s.stats();
  const trust::Json& nodes = lenient::map(stats, "nodes");
  const trust::Json& chain = lenient::map(stats, "chain");
  const auto online = static_cast<int64_t>(lenient::numberOr(nodes, "online"));

  auto* box = column(10);
  auto* title = row(6);
  title->pack_start(*Gtk::make_managed<KvIcon>("shield", 20, KvRole::green, true), false, false);
  title->pack_start(*text("社区见证节点", 15, KvRole::ink, 600), false, false);
  box->pack_start(*title, false, false);
  auto* count = row(8);
  auto* number = text(std::to_string(online), 34, KvRole::green, 700);
  number->get_style_context()->add_class("kv-node-count");
  count->pack_start(*number, false, false);
  // With no node online the text invites the user to be the first; from 1 upwards it completes the
  // sentence begun by the number.
  auto* after = text(online < 1 ? "成为第一个见证者" : "个节点正在独立监督平台账目", 13, KvRole::secondary);
  after->set_valign(Gtk::ALIGN_CENTER);
  count->pack_start(*after, false, false);
  box->pack_start(*count, false, false);
  box->pack_start(*text("见证节点由社区志愿运行,持续复算平台账本的哈希链与佣金恒等式,平台改一分钱历史都会被公开示警。", 12.5, KvRole::secondary), false, false);
  const std::string latest = lenient::textOr(chain, "latest_hash");
  if (!latest.empty()) {
    const std::string day = lenient::textOr(chain, "latest_day");
    box->pack_start(*text("最新锚点 " + day, 12, KvRole::secondary), false, false);
    auto* hash = text(latest, 10.5, KvRole::tertiary);
    hash->get_style_context()->add_class("kv-mono");
    kv_style::setLocalCss(*hash, "font-family: monospace;");
    box->pack_start(*hash, false, false);
  }

  // The starting values describe a check in progress. Once it ends there are three outcomes: no
  // result means the cycle itself failed, ok means the ledger agreed, and a result without ok
  // means a mismatch. A result with ok set and days 30, for example, gives the green line naming
  // 30 days.
  std::string icon = "sync", line = "你的手机正在独立核验账本…";
  KvRole tint = KvRole::secondary;
  if (!s.verifying()) {
    if (!s.witness()) {
      icon = "error_outline", line = "本机核验暂不可用(网络原因),下次进入自动重试", tint = KvRole::red;
    } else if (s.witness()->ok) {
      icon = "verified", line = "你的手机已独立核验:" + std::to_string(s.witness()->days) + " 天账本全部一致", tint = KvRole::green;
    } else {
      icon = "error_outline", line = "本机核验发现异常,已可公开质询", tint = KvRole::red;
    }
  }
  auto* statusBox = Gtk::make_managed<TintBox>(KvRole::green, 0.08, 0.2, 10);
  auto* status = column(8);
  status->set_margin_start(12);
  status->set_margin_end(12);
  status->set_margin_top(10);
  status->set_margin_bottom(10);
  statusBox->pack_start(*status, false, false);
  auto* statusRow = row(8);
  statusRow->pack_start(*Gtk::make_managed<KvIcon>(icon, 18, tint), false, false);
  // While the check runs, only the icon keeps the muted tint; the sentence is raised to the ink
  // colour. Red and green apply to both.
  auto* statusText = text(line, 13, tint == KvRole::secondary ? KvRole::ink : tint);
  statusText->get_style_context()->add_class("kv-witness-status");
  statusRow->pack_start(*statusText, true, true);
  status->pack_start(*statusRow, false, false);
  // Offered only after a finished check that gave a result, and only while reporting is off. The
  // result need not be ok: a mismatch can be reported too.
  if (!s.verifying() && s.witness() && !s.witnessOn()) {
    auto* join = kvButton("把核验结果匿名上报,成为见证节点", "filled", [this] { becomeWitness(); });
    join->get_style_context()->add_class("kv-witness-join");
    status->pack_start(*join, false, false);
  }
  if (s.witnessOn() && !s.verifying()) status->pack_start(*text("已匿名上报 · 你的手机在见证网络里(不含任何账号信息)", 12, KvRole::secondary), false, false);
  box->pack_start(*statusBox, false, false);

  const std::string nodesUrl = ctx_.api().baseUrl() + "/nodes";
  auto* open = kvButton("查看节点网络 / 运行我的节点", "text", [nodesUrl] {
    // The URL is a parameter, not a capture: a coroutine copies its parameters into its frame, but
    // captures stay in the lambda object, which is a temporary here and gone once the call
    // returns.
    detach([](std::string url) -> Task<void> {
      try {
        co_await url_launcher::launch(url, url_launcher::LaunchMode::externalApplication);
      } catch (const std::exception& e) {
        g_debug("cannot open %s: %s", url.c_str(), e.what());
      }
    }(nodesUrl));
  });
  open->set_halign(Gtk::ALIGN_END);
  auto* openRow = row(2);
  openRow->set_halign(Gtk::ALIGN_END);
  openRow->pack_start(*Gtk::make_managed<KvIcon>("open_in_new", 15, KvRole::blue), false, false);
  openRow->pack_start(*open, false, false);
  box->pack_start(*openRow, false, false);
  return Gtk::make_managed<KvCard>(*box);
}

// The legend shows real amounts, while the bar uses flowOf's clamped weights, so a tiny or zero
// part still gets a sliver.
Gtk::Widget* TrustPage::flowCard() {
  const trust::Flow f = trust::flowOf(*state_->stats());
  auto* box = column(10);
  box->pack_start(*text("近 30 天 · 每一分钱的去向", 15, KvRole::ink, 600), false, false);
  if (f.total <= 0) {
    box->pack_start(*text("平台刚起步,暂无足够数据", 13, KvRole::secondary), false, false);
    return Gtk::make_managed<KvCard>(*box);
  }
  const std::array<KvRole, 3> roles{KvRole::green, KvRole::green, KvRole::accent};
  const std::array<int64_t, 3> weights = f.weights;
  auto* bar = Gtk::make_managed<KvCanvas>(-1, 14, [weights, roles](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                                    const KvColors& p) {
    cairo_t* raw = cr->cobj();
    // Clamping can push the sum off 1000, so it is added up here. Parts of 9999, 1 and 0 cents
    // give weights 999, 1 and 1, a sum of 1001. Each weight is at least 1, so the division is
    // never by zero.
    const double sum = static_cast<double>(weights[0] + weights[1] + weights[2]);
    // The segments are plain rectangles; clipping to the rounded shape first is what gives the bar
    // its round ends.
    brand_paint::roundedRect(raw, 0, 0, w, h, h / 2.0);
    cairo_clip(raw);
    double x = 0;
    for (size_t i = 0; i < 3; ++i) {
      const double segment = w * static_cast<double>(weights[i]) / sum;
      cairo_rectangle(raw, x, 0, segment, h);
      brand_paint::setColor(raw, brand::roleColor(roles[i], p));
      cairo_fill(raw);
      // The two green parts stay apart by a line of the card's colour.
      if (i > 0) {
        // Two pixels wide and centred on the boundary. It must follow its own segment's fill,
        // which would otherwise cover its right half.
        cairo_rectangle(raw, x - 1, 0, 2, h);
        brand_paint::setColor(raw, p.surface);
        cairo_fill(raw);
      }
      x += segment;
    }
  });
  bar->get_style_context()->add_class("kv-split-bar");
  box->pack_start(*bar, false, false);
  // Same order as roles and weights: merchant, rider, platform. Changing one list alone would give
  // a legend line the wrong colour. With 8500 of 10000 cents, a line reads ¥85 · 85.0%.
  const std::array<std::pair<const char*, int64_t>, 3> parts{{{"商家净得", f.merchant}, {"骑手所得", f.rider}, {"平台留存", f.platform}}};
  for (size_t i = 0; i < 3; ++i) {
    auto* legend = row(8);
    auto* sw = swatch(roles[i]);
    sw->set_valign(Gtk::ALIGN_CENTER);
    legend->pack_start(*sw, false, false);
    legend->pack_start(*text(parts[i].first, 13, KvRole::ink), true, true);
    legend->pack_end(*text(trust::legendYuan(parts[i].second) + " · " + trust::legendShare(parts[i].second, f.total) + "%", 13, KvRole::ink, 600),
                     false, false);
    box->pack_start(*legend, false, false);
  }
  return Gtk::make_managed<KvCard>(*box);
}

// The coroutine gets the state and a copy of the context as parameters and never touches the page
// object, which may be destroyed while the cycle runs.
void TrustPage::becomeWitness() {
  auto state = state_;
  detach([](std::shared_ptr<trust::TrustState> st, PageContext ctx) -> Task<void> {
    const bool joined = co_await st->becomeWitness();
    // The state outlives a closed page and reports it unmounted; the page is then gone.
    if (!joined || !st->mounted()) co_return;
    ctx.snack("你的手机已加入见证网络(匿名),感谢监督", 4000);
  }(state, ctx_));
}
