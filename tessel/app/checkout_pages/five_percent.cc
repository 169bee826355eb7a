/*
 * Builds the commission sheet from two constant tables and puts it up on the window's overlay.
 * show() chooses between sheet and dialog, and showOn() wraps the content in a KvSheetScrollable.
 * That widget is given fivePercentBody as a function, not a finished list, because the result
 * depends on whether there is a scroller to go into.
 */
#include "app/checkout_pages/five_percent.h"

#include "runtime/overlay.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"

namespace five_percent {

using kit_bits::text;
using page_kit::column;
using page_kit::row;

namespace {

// One line of either table; the pointers refer to string literals, so nothing here needs freeing.
struct Point {
  const char* icon;
  const char* title;
  const char* text;
};

constexpr Point kCosts[] = {
    {"payment", "支付通道费", "每笔交易,支付机构要收千分之几的手续费,这是刚性成本"},
    {"dns", "基础设施", "服务器、带宽、数据库、地图定位、短信验证码、消息推送——你每下一单,这些都在计费"},
    {"support_agent", "人工", "商家证照审核、骑手实名审核、客服工单、提现打款复核,都要人来做"},
    {"build", "开发维护", "修 bug、加功能、保证每天凌晨 4 点的自动查账正常跑"},
};

constexpr Point kPromises[] = {
    {"check_circle", "不靠别的赚钱",
     "不卖用户数据、不做竞价排名、不收商家推广费、不抽配送费。5% 是唯一收入——正因为如此,我们不需要坑任何一方"},
    {"check_circle", "平台自己的账也公开",
     "我们要求每一单分账透明,也会定期公示平台整体收支:5% 收了多少、花在了哪、剩没剩,大家盯着"},
    {"check_circle", "5% 是上限,不是目标",
     "如果规模上来、成本摊薄,盈余不分红——优先用于骑手保障(意外险/恶劣天气补贴)、商家扶持和降低费率。哪天 3% "
     "能活,我们就降到 3%"},
};

// Both tables share this layout and differ in the colours passed in. The icon is aligned to the
// top so that it stays beside the title when the text below wraps.
Gtk::Widget* point(const Point& p, KvRole iconColor, KvRole textColor) {
  auto* r = row(12);
  auto* icon = Gtk::make_managed<KvIcon>(p.icon, 22, iconColor);
  icon->set_valign(Gtk::ALIGN_START);
  r->pack_start(*icon, false, false);
  auto* words = column(3);
  words->pack_start(*text(p.title, 14, KvRole::ink, 700), false, false);
  words->pack_start(*text(p.text, 12.5, textColor), false, false);
  r->pack_start(*words, true, true);
  return r;
}

}  // namespace

Gtk::Widget* fivePercentBody(Gtk::ScrolledWindow* scroller) {
  auto* list = column(14);
  list->get_style_context()->add_class("five-percent");
  list->set_border_width(20);
  list->pack_start(*text("我们为什么收 5%,以及这 5% 去了哪", 18, KvRole::ink, 700), false, false);
  // The figures in this text depend on each other: 5% of 30 yuan is the 1.5 yuan named here, so
  // change them together.
  list->pack_start(*text("Corvane的初心不是赚钱,是再分配——不让利润都留在平台手里。但平台要活着,才谈得上再分配。"
                         "所以我们收 5%,并把它的去向摊开:一单 30 元的外卖,平台留存 1.5 元,它要覆盖——",
                         12.5, KvRole::secondary),
                   false, false);
  for (const auto& p : kCosts) list->pack_start(*point(p, KvRole::accent, KvRole::tertiary), false, false);
  list->pack_start(*kvDivider(), false, false);
  list->pack_start(*text("三条承诺", 16, KvRole::ink, 700), false, false);
  for (const auto& p : kPromises) list->pack_start(*point(p, KvRole::green, KvRole::secondary), false, false);
  kit_bits::Framed::Look tint;
  // Fill and border share one colour; the higher opacity, 0.3 against 0.1, is what makes the
  // border visible.
  tint.fill = tint.line = KvInk(KvRole::accent);
  tint.fillOpacity = 0.1;
  tint.lineOpacity = 0.3;
  tint.radius = 10;
  auto* words = text("行业平台的抽成,进的是财报;Corvane的 5%,进的是公开账本。", 12.5, KvRole::ink, 700);
  words->set_margin_start(14);
  words->set_margin_end(14);
  words->set_margin_top(12);
  words->set_margin_bottom(12);
  list->pack_start(*Gtk::make_managed<kit_bits::Framed>(*words, tint), false, false);
  list->show_all();
  // Returned unwrapped here, as a second scroller inside the sheet's own would compete with it for
  // scrolling.
  if (scroller != nullptr) return list;  // the sheet puts it in its scroller
  // In a dialog the list is as tall as its content; cut to the dialog's limit, it scrolls.
  auto* own = Gtk::make_managed<Gtk::ScrolledWindow>();
  own->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // By default a ScrolledWindow does not ask for its child's natural size, and the dialog would
  // shrink to a small strip around it.
  own->set_propagate_natural_height(true);
  own->set_propagate_natural_width(true);
  own->add(*list);
  own->show_all();
  return own;
}

namespace {

Task<void> showOn(overlay::Host* host, bool bottom) {
  if (host == nullptr) co_return;
  // Taken once, at opening. In a window 800 px high the sheet opens at 624 px and can be dragged
  // between 320 and 760.
  const int height = host->get_allocated_height();
  // The kit's bottom sheet stops at 9/16 of the window; this one is dragged up to kMax,
  // by the body's own handle.
  overlay::SheetOptions sheet = responsive::bottomSheetOptions();
  sheet.maxHeightFraction = 1.0;
  sheet.dragHandle = false;
  const overlay::DialogOptions dialog = responsive::sheetDialogOptions();
  auto* body = Gtk::make_managed<KvSheetScrollable>(fivePercentBody, kInitial, kMin, kMax, bottom, height);
  body->show_all();
  if (bottom) {
    co_await host->showSheet(body, sheet);
  } else {
    co_await host->showDialog(body, dialog);
  }
}

}  // namespace

// Not a coroutine itself: it reads ctx completely before returning and passes on only a pointer
// and a bool, so the task keeps no reference to the caller's context. The host must still exist
// while the task runs.
Task<void> show(const PageContext& ctx) {
  overlay::Host& host = ctx.overlay();
  return showOn(&host, responsive::isSheetBottom(host));
}

}  // namespace five_percent
