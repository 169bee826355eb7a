/*
 * Builds the widget tree for the opened part of each dataset section, plus the introduction card
 * above them. body() picks a builder by dataset; the builder reads the JSON through the lenient
 * readers, takes computed figures from the same functions the verdicts use, and stacks rows into a
 * Body. Absent data is worded as absent instead of being shown as zero where the two mean
 * different things. Nothing is kept between calls, so new data needs a new tree, and the caller
 * has to place the returned widget in a container.
 */
#include "app/trust/transparency_sections.h"

#include "app/trust/trust_widgets.h"
#include "runtime/num_format.h"
#include "shared/models/lenient.h"
#include "shared/kit/kv_parts.h"

using namespace transparency;
using namespace trust_widgets;

namespace transparency_sections {

namespace {

// Stacks a section's rows from top to bottom. add() returns the Body so rows can be chained, and
// done() hands the finished box to the caller; the Body itself is just a short-lived helper on the
// stack.
class Body {
 public:
  Body() : box_(column(8)) {}
  Body& add(Gtk::Widget* w) {
    // Null is accepted so that a builder such as changeLogList can answer "nothing to show"
    // without a check at the call. Rows keep their natural height.
    if (w != nullptr) box_->pack_start(*w, false, false);
    return *this;
  }
  Gtk::Box* done() { return box_; }

 private:
  // Not freed here: the box has to outlive this helper, since done() passes it on.
  Gtk::Box* box_;
};

std::string n(int64_t v) { return std::to_string(v); }
// A missing or mistyped field reads as 0. Where "no data" must look different from zero, the
// builders below test the raw value instead.
int64_t intAt(const Json& obj, const char* key) { return readInt(at(obj, key)); }
KvInk figureInk() { return KvRole::secondary; }

Gtk::Widget* figure(const std::string& s, double size, KvInk color, std::optional<int> weight = {}) {
  KvTextOpts o;
  o.color = std::move(color);
  o.fontWeight = weight;
  auto* l = Gtk::make_managed<KvLabel>(s, brand::kvFigure(size, o));
  // Lets a long figure, such as a pair of old and new settings, break over lines instead of
  // forcing the page wider.
  l->set_line_wrap(true);
  return l;
}

// ---------------------------------------------------------------- money

Gtk::Widget* funds(const Json& d) {
  // The same computation judgeFunds uses, so the warning below appears exactly when the section's
  // verdict is bad.
  const Funds f = fundsOf(d);
  const Json& income = readMap(at(d, "income"));
  const Json& spend = readMap(at(d, "spend"));
  Body b;
  b.add(plain("平台唯一的收入是商家服务费(至多 5%)和团购核销费(2%)——不卖广告位、不收推广费、不抽配送费。收进来的钱先扣掉赔出去的,剩下的才是平台留存,要覆盖服务器、支付通道、客服和审核人力。"));
  // Placed above the figures so it is read first. The figures still follow, because the page shows
  // what the interface sent even when it contradicts itself.
  if (!f.consistent)
    b.add(bad("这组数字自己对不上:收入分项合计 " + yuan(f.incomeItems) + "、接口给的收入合计 " + yuan(f.income) + ";支出分项合计 " +
              yuan(f.spendItems) + "、接口给的支出合计 " + yuan(f.spend) + "。在修好之前,下面的数字都不可信。"));
  // The item rows read the very fields that fundsOf adds up, while the total row shows the total
  // as sent. A reader can therefore redo the addition and see any mismatch.
  b.add(sectionTitle("收进来"))
      .add(kv("外卖商家服务费", yuan(intAt(income, "commission_cents"))))
      .add(kv("团购核销服务费", yuan(intAt(income, "voucher_fee_cents"))))
      .add(kv("合计", yuan(f.income), {.strong = true}));
  b.add(sectionTitle("赔出去 / 贴出去"))
      .add(kv("平台补贴", yuan(intAt(spend, "subsidy_cents")),
              {.note = "停发之前发的平台券被抵扣(如超时安抚券);首单立减已删、难度反馈当场补给骑手的钱已停,以前发生过的照算"}))
      .add(kv("餐损赔付", yuan(intAt(spend, "meal_compensation_cents")),
              {.note = "历史:无骑手接单被取消时,已出餐的商家按应收赔;2026-09-15 起不再赔"}))
      .add(kv("申诉改判", yuan(intAt(spend, "adjustment_cents")),
              {.note = "平台判错了,平台自己认:商家改判补回的净额和另出的配送费小费、骑手改判退回的、顾客申诉改判原路退的 —— 每一笔都在公开账本里"}))
      .add(kv("合计", yuan(f.spend), {.strong = true}));
  // Decides the caption, the colour, the sign handling and the explanation together; they have to
  // change as one. A retained amount of -12345 cents appears in red as ¥123.45 under a caption
  // that already says it is a net loss, so no minus sign is printed.
  const bool negative = f.retained < 0;
  auto* ledger = column(6);
  ledger->pack_start(*text(negative ? "平台净倒贴" : "平台留存", 13, KvRole::secondary), false, false);
  KvTextOpts mo;
  mo.color = negative ? KvInk(KvRole::red) : KvInk(KvRole::ink);
  auto* amount = Gtk::make_managed<KvLabel>(yuan(negative ? -f.retained : f.retained), brand::kvMoney(30, mo));
  amount->get_style_context()->add_class("kv-retained");
  ledger->pack_start(*amount, false, false);
  ledger->pack_start(*text(negative ? "赔出去的比收进来的多。这个数是负的我们也照写——把它藏起来,这一页就没有存在的必要了。"
                                    : "收入 " + yuan(f.income) + " − 支出 " + yuan(f.spend) +
                                          "。这不是利润:服务器、带宽、支付通道费、客服与审核人力都还没从这里扣。",
                         12.5, KvRole::secondary),
                    false, false);
  b.add(Gtk::make_managed<KvLedgerCard>(*ledger));
  // timeText turns null into an empty text, which would leave the caption standing without a time.
  if (!at(d, "generated_at").is_null()) b.add(stamp("统计时间 " + timeText(at(d, "generated_at"))));
  return b.done();
}

Gtk::Widget* compRow(const std::string& label, const Json& kind, const std::string& note) {
  // Each level goes through readMap, so a kind that is missing altogether still gets its row, with
  // zero amounts and counts, and the list keeps its shape.
  const Json& total = readMap(at(readMap(kind), "total"));
  const Json& month = readMap(at(readMap(kind), "month"));
  auto* box = column(2);
  KvTextOpts mo;
  mo.color = KvRole::ink;
  box->pack_start(*flow({text(label, 14, KvRole::ink, 600), Gtk::make_managed<KvLabel>(yuan(intAt(total, "cents")), brand::kvMoney(15, mo)),
                         text(n(intAt(total, "count")) + " 笔", 11.5, KvRole::secondary)},
                        10),
                  false, false);
  box->pack_start(*text("本月 " + yuan(intAt(month, "cents")) + " · " + n(intAt(month, "count")) + " 笔", 11.5, KvRole::secondary), false, false);
  box->pack_start(*text(note, 11.5, KvRole::secondary), false, false);
  return box;
}

Gtk::Widget* compensation(const Json& d) {
  // The total covers the first three rows; the refund row is read straight from the dataset and
  // stays outside it. With 1000, 2000 and 500 cents in those rows and 9000 in refunds, the closing
  // text says ¥35.00.
  const Compensation c = compensationOf(d);
  Body b;
  b.add(plain("这里是平台**自己**赔出去的钱。承诺兑现没有,看赔付账最准:一个从不赔钱的平台,要么从不出错,要么赔的规则形同虚设。"))
      .add(compRow("超时安抚券", at(d, "eta_coupons"), "停发之前发出去的(送达超时 15 分钟自动发)。2026-09-14 起超时只致歉、不发券,没用的券照旧能用"))
      .add(compRow("餐损赔付", at(d, "meal_compensation"), "历史:没有骑手接单被取消时,已出餐的商家按应收赔付;2026-09-15 起不再赔"))
      .add(compRow("申诉改判", at(d, "appeal_corrections"),
                   "平台判错了,平台自己认:商家改判补回的净额和另出的配送费小费、骑手改判退回的、顾客申诉改判原路退的"))
      .add(compRow("成功退款", at(d, "refunds"), "缺货部分退 / 整单退 / 售后退,渠道确认到账才算数"))
      .add(plain("注意口径:退款是把你付的钱原路退回,不是平台的损失;真正由平台掏腰包的是前三项,累计 " + yuan(c.total) +
                 "。把退款额算进「平台赔了多少」是行业常见的话术,我们不这么算。"));
  // Without a start date the stamp is dropped, and "this month" stands unexplained rather than
  // with a made-up date.
  if (auto since = lenient::text(d, "month_since")) b.add(stamp("「本月」自 " + *since + " 起"));
  return b.done();
}

Gtk::Widget* fairness(const Json& d) {
  const Fairness f = fairnessOf(d);
  const std::string w = n(f.window);
  const Json& commission = readMap(at(d, "commission"));
  Body b;
  // A missing rate is put into words here, while a missing cap falls to the dash from pct(). The
  // danger colour follows overCap, which is false unless both values are known.
  b.add(plain("「至多 5%」这句话要能被验证,靠的不是承诺,是把真实收到的佣金除以真实的佣金基数,算出来是多少就写多少。以下均为近 " + w + " 天口径。"))
      .add(kv("外卖真实佣金率", f.rate ? pct(f.rate) : "近 " + w + " 天无入账,算不出", {.danger = f.overCap, .strong = true}))
      .add(kv("承诺上限", pct(f.cap)));
  if (f.overCap) b.add(bad("真实费率高于承诺上限。这是承诺被打破,不是统计口径问题。"));
  const auto tiers = readList(at(commission, "tiers"));
  if (!tiers.empty()) {
    std::vector<Gtk::Widget*> chips;
    for (const auto& t : tiers) {
      // A tier without a rate keeps its chip, so its merchants are still counted: rate 0.05 with
      // 12 merchants reads "5.00% × 12 家", and without the rate the first part is a dash.
      const auto r = readDbl(at(t, "rate"));
      KvChipOpts o;
      o.dense = true;
      chips.push_back(Gtk::make_managed<KvChip>((r ? num_format::fixed(*r * 100, 2) + "%" : "—") + " × " + n(intAt(t, "merchants")) + " 家", o));
    }
    b.add(text("在营商家的费率档位", 11.5, KvRole::secondary)).add(flow(chips));
  }
  const Json& stay = readMap(at(d, "stay_commission"));
  // For information: fairnessOf does not read the accommodation rate, so it has no effect on the
  // section's verdict or on the cap warning.
  const auto stayRate = readDbl(at(stay, "real_rate_30d"));
  b.add(kv("住宿真实费率", stayRate ? pct(stayRate) : "近 " + w + " 天无离店结算",
           {.note = lenient::textOr(stay, "note")}));
  b.add(sectionTitle("你付的每 100 元去哪了"));
  // per100Sum is empty exactly when the dataset's per100 is null, so the other branch can read its
  // parts. Four rows of 0.0 here would look like a measured result.
  if (!f.per100Sum) {
    b.add(warn("近 " + w + " 天没有可复算的完成订单,这一项没有数字。没有就是没有,不用平均值或历史值顶上。"));
  } else {
    const Json& p = at(d, "per100");
    // One decimal, like the parts printed by fx(). The closing test runs on the unrounded sum,
    // with a tolerance of 0.3.
    const std::string sum = num_format::fixed(*f.per100Sum, 1);
    // The subsidy row carries a minus sign because the identity subtracts it; the other three are
    // added. For 90.0, 10.0, 5.0 and 5.0 the line below reads 100.0.
    b.add(kv("商家实收", "¥" + fx(at(p, "merchant"))))
        .add(kv("骑手所得", "¥" + fx(at(p, "rider"))))
        .add(kv("平台佣金", "¥" + fx(at(p, "commission"))))
        .add(kv("平台补贴(倒贴进去)", "−¥" + fx(at(p, "subsidy"))))
        .add(f.notClosed ? bad("商家 + 骑手 + 佣金 − 补贴 = " + sum + ",不等于 100。分账没有闭合,这一组数不能当结论用。")
                         : good("商家 + 骑手 + 佣金 − 补贴 = " + sum + " ≈ 100,分账闭合。差的零点几来自四舍五入,不是漏账。"))
        .add(plain("口径:近 " + w + " 天无退款的完成订单。退款单的账在「平台赔付」里单列,混进来会让这个恒等式失去意义。"));
  }
  const Json& rider = readMap(at(d, "rider_income"));
  // Kept as raw JSON because null means no order was finished today, which intAt would turn into
  // an average of ¥0.00.
  const Json& avg = at(rider, "today_avg_per_order_cents");
  b.add(sectionTitle("骑手收入"))
      .add(kv("累计到手", yuan(intAt(rider, "total_cents")), {.note = "配送费 + 小费 100% 归骑手,平台一分不抽"}))
      .add(kv("今日到手", yuan(intAt(rider, "today_cents"))))
      .add(kv("今日单均", avg.is_null() ? "今天还没有完成的单" : yuan(readInt(avg))))
      .add(kv("累计提现", yuan(intAt(rider, "withdrawn_total_cents")),
              {.note = "提现零手续费,按行业约 0.1% 通道费估算,替骑手省下约 " + yuan(intAt(rider, "zero_fee_saved_cents"))}));
  const Json& reviews = readMap(at(d, "reviews"));
  // Null means there are no reviews yet, as opposed to a share of 0.00%, which means there are
  // reviews and none is bad.
  const Json& ratio = at(reviews, "bad_ratio");
  b.add(sectionTitle("评价不删"))
      .add(kv("累计评价", n(intAt(reviews, "total")) + " 条"))
      .add(kv("差评占比", ratio.is_null() ? "还没有评价" : pct(readDbl(ratio)), {.note = "1–2 星占比。差评不删、不折叠、不降权"}))
      .add(kv("被标记疑似刷评", n(intAt(reviews, "flagged_still_visible")) + " 条", {.note = "标记了但**仍然可见**——删掉就等于替商家洗白"}));
  return b.done();
}

Gtk::Widget* reports(const Json& d) {
  const auto months = readList(at(d, "months"));
  // The same condition makes judgeReports warn. It returns before the Body is made, so the text
  // about how the figures are gathered does not appear above an empty list.
  if (months.empty()) return Gtk::make_managed<KvEmpty>("还没有完成的订单,财报没有数字可报。\n先有生意,才有账。", BrandArt::receipt);
  Body b;
  b.add(plain("收入侧由数据库实时聚合,不是人手填的表,所以改不了。" + lenient::textOr(d, "note")));
  for (const auto& m : months) {
    auto* c = column(6);
    auto* head = row(10);
    head->pack_start(*figure(textOf(at(m, "month")), 16, KvRole::ink, 600), false, false);
    auto* orders = text("完成 " + n(intAt(m, "orders_completed")) + " 单", 11.5, KvRole::secondary);
    orders->set_valign(Gtk::ALIGN_CENTER);
    head->pack_start(*orders, false, false);
    c->pack_start(*head, false, false);
    // These four amounts share one form, so they come from a table of label and field. The subsidy
    // is added after the loop because it needs a minus sign in front.
    for (const auto& [label, key] : std::vector<std::pair<const char*, const char*>>{{"成交额 GMV", "gmv_cents"},
                                                                                      {"外卖服务费", "commission_cents"},
                                                                                      {"团购核销费", "voucher_fee_cents"},
                                                                                      {"骑手所得", "rider_income_cents"}})
      c->pack_start(*kv(label, yuan(intAt(m, key))), false, false);
    c->pack_start(*kv("平台补贴", "−" + yuan(intAt(m, "subsidy_cents"))), false, false);
    b.add(Gtk::make_managed<KvCard>(*c));
  }
  b.add(plain("成本侧(服务器、短信、推送账单)在各家服务商后台,没法自动聚合,随开源仓 docs/finance 手工发布。这里只列能自动算的那一半,不把估算数混进来充数。"));
  return b.done();
}

// ---------------------------------------------------------------- service

Gtk::Widget* uptime(const Json& d, const std::vector<std::string>& days) {
  // Needs the same day list as judgeUptime; with another one the bars and the average would not
  // match the headline.
  const Uptime u = uptimeOf(d, days);
  const Json& current = readMap(at(d, "current"));
  const Json& today = readMap(at(d, "today"));
  Body b;
  b.add(plain("后台每 " + n(intAt(d, "probe_interval_minutes")) + " 分钟自记一次探针,检查数据库和缓存通不通。一天本该有 " + n(u.probesPerDay) +
              " 次,少一次就按那段时间不可用计——**只会算低,不会虚高**。"))
      .add(kv("此刻", u.healthy ? "正常" : "有依赖不可用", {.danger = !u.healthy, .strong = true}))
      .add(kv("数据库", isTrue(at(current, "db")) ? "通" : "不通", {.danger = !isTrue(at(current, "db"))}))
      .add(kv("缓存 Redis", isTrue(at(current, "redis")) ? "通" : "不通", {.danger = !isTrue(at(current, "redis"))}));
  // With 140 good probes out of 142 this reads "140 / 142 次正常". The time of the last probe is
  // added as received, and left out if it is not a text.
  std::string probes = n(intAt(today, "ok")) + " / " + n(intAt(today, "probes")) + " 次正常";
  if (auto last = lenient::text(today, "last_at")) probes += " · 最近 " + *last;
  // The row turns red as soon as one probe failed; 0 of 0 stays neutral. The legend repeats the
  // limits 0.999 and 0.99 that uptimeOf uses for the tones, so a change there must be made here
  // too.
  b.add(kv("今日探针", probes, {.danger = intAt(today, "ok") < intAt(today, "probes")}))
      .add(stripLegend({{"≥99.9%", Tone::good}, {"≥99%", Tone::warn}, {"更低", Tone::bad}, {"无记录", Tone::none}}))
      .add(Gtk::make_managed<DayBars>(u.strip.tones))
      .add(kv("90 天平均可用率", pct(u.mean), {.note = "缺记录的天按 0 计入分母", .strong = true}));
  // Unset when no record was received. The danger limit of 0.99 is the one below which a bar turns
  // red, and a record without an availability reads as 0, just as uptimeOf ranked it.
  if (u.worst) {
    const double a = readDbl(at(*u.worst, "availability")).value_or(0.0);
    b.add(kv("最差的一天", textOf(at(*u.worst, "day")) + " · " + pct(a), {.danger = a < 0.99}));
  }
  if (u.strip.missing > 0)
    b.add(warn("90 天里有 " + n(u.strip.missing) + " 天一条探针都没有。可能是那几天服务没起来,也可能是探针本身还没上线——两种都不是「可用」,所以按 0 计。"));
  b.add(stamp(lenient::textOr(d, "note")));
  return b.done();
}

Gtk::Widget* changeLogList(const std::vector<Json>& changes) {
  // Null instead of an empty box, so the heading does not stand over nothing; Body::add skips it.
  if (changes.empty()) return nullptr;
  Body b;
  b.add(sectionTitle("规则改动留痕"));
  for (const auto& c : changes) {
    auto* entry = column(2);
    entry->pack_start(*figure(textOf(at(c, "date")), 12, figureInk()), false, false);
    // The description may come under either key. "what" wins, "change" is the fallback, and with
    // neither the line is empty while the date still shows.
    const std::string what = lenient::text(c, "what").value_or(lenient::textOr(c, "change"));
    entry->pack_start(*text(what, 13.5, KvRole::ink), false, false);
    const std::string why = lenient::textOr(c, "why");
    if (!why.empty()) entry->pack_start(*text(why, 11.5, KvRole::secondary), false, false);
    b.add(entry);
  }
  return b.done();
}

Gtk::Widget* dispatch(const Json& d) {
  Body b;
  b.add(plain("派单算法对骑手的意义,等同于账目对商家的意义——它决定骑手今天挣多少。下面这些数字**直接从排序代码的常量读出来**,不是另抄的一份文档,所以不会出现「说的和跑的不一样」。"));
  // The unit explains the formula, so both live in one card and both disappear when there is no
  // formula.
  if (auto formula = lenient::text(d, "formula")) {
    auto* f = column(4);
    f->pack_start(*text(*formula, 14, KvRole::ink), false, false);
    f->pack_start(*text(lenient::textOr(d, "unit"), 11.5, KvRole::secondary), false, false);
    b.add(Gtk::make_managed<KvLedgerCard>(*f));
  }
  for (const auto& wgt : readList(at(d, "weights"))) {
    // The value goes through textOf, so a number and a text such as a range are both shown. The
    // line is collected in a vector because the cap is an optional third part.
    std::vector<Gtk::Widget*> line{text(textOf(at(wgt, "name")), 14, KvRole::ink, 600), text(textOf(at(wgt, "value")), 13.5, KvRole::secondary)};
    // A text or a number; anything else is no cap.
    const Json& cap = lenient::at(wgt, "cap");
    if (cap.is_string() || cap.is_number()) line.push_back(text("封顶 " + textOf(cap), 11.5, KvRole::secondary));
    auto* entry = column(2);
    entry->pack_start(*flow(line, 10), false, false);
    entry->pack_start(*text(textOf(at(wgt, "why")), 11.5, KvRole::secondary), false, false);
    b.add(entry);
  }
  const Json& guard = at(d, "labor_guard");
  // Tested on the raw value, because readMap would turn a missing block into an empty object and
  // the heading would appear with blank paragraphs.
  if (nonEmptyObject(guard))
    b.add(sectionTitle("劳动者保护红线")).add(plain(lenient::textOr(guard, "principle"))).add(plain(lenient::textOr(guard, "why")));
  b.add(bullets("我们承诺不做的事", readStrs(at(d, "never_do"))));
  const Json& weather = at(d, "weather");
  if (nonEmptyObject(weather)) {
    b.add(sectionTitle("恶劣天气判定")).add(plain(lenient::textOr(weather, "rule")));
    for (const auto& t : readList(at(weather, "thresholds"))) b.add(kv(textOf(at(t, "name")), textOf(at(t, "value"))));
    b.add(bullets("判为恶劣天气时", readStrs(at(weather, "on_severe"))));
  }
  b.add(changeLogList(readList(at(d, "changelog"))));
  return b.done();
}

Gtk::Widget* kitchen(const Json& d) {
  const Json& current = readMap(at(d, "current"));
  const Json& verify = readMap(at(d, "how_we_verify"));
  // Three levels of readMap mean a missing outer block leaves every capability false. The chips
  // then show the checks as not available, instead of claiming a check nobody confirmed.
  const Json& caps = readMap(at(verify, "capabilities"));
  // The same field judgeKitchen warns on, so the red row and the warning light appear together
  // from the first unreachable shop.
  const int64_t unreachable = intAt(current, "degraded");
  Body b;
  b.add(plain("平台在列表页给商家标「有明厨亮灶」,你据此下单——那这个标识怎么发、怎么验、什么情况下会撤,你有权知道。"))
      .add(kv("摄像头在线", n(intAt(current, "active")) + " 家", {.strong = true}))
      .add(kv("装了但连不上", n(unreachable) + " 家", {.danger = unreachable > 0, .note = "这些店在列表页显示的是「无明厨亮灶」"}))
      .add(kv("待人工核验", n(intAt(current, "pending")) + " 家"))
      .add(kv("没装", n(intAt(current, "none")) + " 家"));
  // This note and the two below are optional and belong to the rows just above them, so each is
  // added right after its block.
  if (auto note = lenient::text(current, "note")) b.add(plain(*note));
  b.add(sectionTitle("我们能验到哪一步"))
      .add(flow({capChip("拉得到流", isTrue(at(caps, "reachability"))), capChip("流还在推进", isTrue(at(caps, "stream_alive"))),
                 capChip("黑屏检测", isTrue(at(caps, "dark_frame"))), capChip("画面静止检测", isTrue(at(caps, "still_frame")))}));
  if (auto note = lenient::text(caps, "note")) b.add(plain(*note));
  b.add(kv("探测间隔", n(intAt(verify, "interval_minutes")) + " 分钟"))
      .add(kv("连续失败几次撤标", n(intAt(verify, "fail_streak_to_degrade")) + " 次"))
      .add(kv("连续正常几次恢复", n(intAt(verify, "ok_streak_to_recover")) + " 次"));
  if (auto note = lenient::text(verify, "note")) b.add(plain(*note));
  const Json& coverage = at(d, "coverage");
  if (nonEmptyObject(coverage)) {
    auto joined = [](const std::vector<std::string>& items) {
      std::string out;
      // The separator goes before every item but the first: three items give "A、B、C", and an empty
      // list gives an empty text.
      for (size_t i = 0; i < items.size(); ++i) out += (i ? "、" : "") + items[i];
      return out;
    };
    b.add(sectionTitle("拍什么 / 不拍什么"))
        .add(kv("应当覆盖", joined(readStrs(at(coverage, "should_cover")))))
        .add(kv("一律不拍", joined(readStrs(at(coverage, "must_not_cover")))))
        .add(plain(lenient::textOr(coverage, "why")));
  }
  b.add(bullets("我们承诺不做的事", readStrs(at(d, "never_do"))));
  const Json& legal = at(d, "legal_basis");
  if (nonEmptyObject(legal))
    b.add(stamp("法定依据:" + lenient::textOr(legal, "issuer") + "《" + lenient::textOr(legal, "regulation") + "》," + lenient::textOr(legal, "effective") +
                " 施行。" + lenient::textOr(legal, "retention")));
  return b.done();
}

// ---------------------------------------------------------------- audit, governance, change log

Gtk::Widget* audit(const Json& d, const std::vector<std::string>& days) {
  const Audit a = auditOf(d, days);
  Body b;
  // Leaves early because with no runs the error count is 0, and the rest of the section would
  // report that as a clean record. judgeAudit treats the case as bad for the same reason.
  if (a.runs == 0)
    return b.add(bad("近 90 天没有任何核账运行记录。\n这本身就是问题——没跑过核账,就等于没人替你盯着账本,而不是\"没发现问题\"。")).done();
  b.add(plain("每天自动把近 " + n(a.window) + " 天的账全部重算一遍:商家入账 = 菜钱 − 佣金、骑手入账 = 配送费(100% 归骑手)、退款汇总 = 逐笔流水之和。任意一条对不上,就记一笔差错。"));
  // The sentence speaks of days that have a record, not of 90 days. Gaps are reported on their own
  // below, so both messages can appear together.
  b.add(a.problems < 1 ? good("有核账记录的 " + n(a.runs) + " 天里,差错笔数为 0。")
                       : bad("有 " + n(a.problems) + " 笔账对不上,分布在 " + n(a.badDays) + " 天。差错不会自己消失,也不会被这一页藏起来。"));
  if (a.strip.missing > 0)
    b.add(warn("近 90 天里有 " + n(a.strip.missing) + " 天没有核账记录。这些天按「没核」显示,不按「没问题」显示——没查过和查过没事,不是一回事。"));
  // Three entries, not four: auditOf gives a day the good, bad or none tone, and no warning tone.
  b.add(stripLegend({{"干净", Tone::good}, {"有差错", Tone::bad}, {"没核账", Tone::none}})).add(Gtk::make_managed<DayBars>(a.strip.tones));
  const Json& latest = at(d, "latest");
  // Read from the dataset's own "latest" field and not picked out of the runs, so it can be
  // present or absent independently of the strip.
  if (nonEmptyObject(latest))
    b.add(kv("最近一次核账",
             textOf(at(latest, "day")) + " · " + n(intAt(latest, "checked_orders")) + " 笔订单 · " + n(intAt(latest, "problems")) + " 笔差错",
             {.danger = intAt(latest, "problems") > 0}));
  // The streak is taken as sent, not counted here. When days are missing, the note says they are
  // skipped, since otherwise a streak of 30 could be read as 30 calendar days in a row.
  b.add(kv("连续无差错", n(intAt(d, "clean_streak_days")) + " 天", {.note = a.strip.missing > 0 ? "按有记录的运行日连续计,缺的天不计入" : ""}))
      .add(kv("每次核对范围", "近 " + n(a.window) + " 天全部账目"));
  return b.done();
}

Gtk::Widget* governance(const Json& d) {
  const auto flags = readList(at(d, "flag_timeline"));
  const auto risk = readList(at(d, "risk_monthly"));
  const auto tickets = readList(at(d, "tickets_monthly"));
  Body b;
  b.add(plain("规则可以改,但不能悄悄改。对你有感知的开关(天气加价、临时停运、深夜保护)每次变动都留痕并公开,记录自留痕表上线之日起,**不补历史**。"));
  // Unlike the empty case in audit, this does not end the section: risk counts, tickets and
  // announcements are separate lists and still follow.
  if (flags.empty()) {
    std::string s = "还没有任何开关变更记录";
    if (auto since = lenient::text(d, "flags_since")) s += "(留痕自 " + *since + " 起)";
    b.add(warn(s + "。没记录就说没记录,不写成「运行平稳」。"));
  }
  // The first ten are shown in the order received. Nothing is sorted here, so the wording "most
  // recent" below relies on the list arriving newest first.
  for (size_t i = 0; i < flags.size() && i < 10; ++i) {
    const Json& f = flags[i];
    auto* entry = column(2);
    entry->pack_start(*flow({text(textOf(at(f, "label")), 14, KvRole::ink, 600),
                             figure(textOf(at(f, "old")) + " → " + textOf(at(f, "new")), 12, figureInk()),
                             text(timeText(at(f, "at")), 11.5, KvRole::secondary)},
                            10),
                      false, false);
    const std::string reason = lenient::textOr(f, "reason");
    if (!reason.empty()) entry->pack_start(*text(reason, 11.5, KvRole::secondary), false, false);
    b.add(entry);
  }
  // Tells the reader that the list was cut: with 14 entries, ten are shown and the stamp names 14.
  if (flags.size() > 10) b.add(stamp("仅显示最近 10 条,接口共下发 " + n(static_cast<int64_t>(flags.size())) + " 条"));
  if (!risk.empty()) {
    b.add(sectionTitle("反作弊处置(只有计数,绝无个案)"));
    // At most six months, again in the order received. An empty list leaves out the heading as
    // well.
    for (size_t i = 0; i < risk.size() && i < 6; ++i)
      b.add(kv(textOf(at(risk[i], "month")), "限制 " + n(intAt(risk[i], "limited")) + " · 冻结 " + n(intAt(risk[i], "frozen")) + " · 解除 " +
                                                 n(intAt(risk[i], "lifted")) + " · 标记刷评 " + n(intAt(risk[i], "reviews_flagged"))));
  }
  if (!tickets.empty()) {
    b.add(sectionTitle("客服质量"));
    for (size_t i = 0; i < tickets.size() && i < 6; ++i) {
      // Text and flag come from one call, so the row turns red by the same ratio that it prints.
      const auto [line, low] = ticketLine(tickets[i]);
      b.add(kv(textOf(at(tickets[i], "month")), line, {.danger = low}));
    }
  }
  const Json& self = at(d, "self_service_30d");
  if (nonEmptyObject(self)) {
    // Null is worded as no tickets yet; a real ratio of 0 would be shown as 0.00%.
    const Json& ratio = at(self, "ratio");
    b.add(kv("近 30 天自助解决占比", ratio.is_null() ? "还没有工单" : pct(readDbl(ratio)),
             {.note = "自助售后 " + n(intAt(self, "after_sales")) + " 笔 / 人工工单 " + n(intAt(self, "tickets")) + " 单"}));
  }
  // Added without a condition, so an empty archive is stated as 0 entries. readList counts the
  // entries, as in the governance summary.
  b.add(stamp("公告存档 " + n(static_cast<int64_t>(readList(at(d, "announcements")).size())) +
              " 条(含已过期)。发过的公告不会被删掉——删得掉的公示不叫公示。"));
  return b.done();
}

Gtk::Widget* changelog(const Json& d) {
  const Json& version = readMap(at(d, "version"));
  const auto releases = readList(at(d, "releases"));
  const auto commits = readList(at(d, "commits"));
  Body b;
  b.add(plain("平台的源码是公开的。这里的版本号和更新记录与源码仓一字不差——代码即承诺:说了什么规则,去仓库里能读到执行那条规则的那几行。"))
      .add(kv("线上运行版本", lenient::textOr(version, "version", "未知"), {.strong = true}));
  // Printed as received, unlike the release times below, which go through timeText and become
  // local month, day and time.
  if (auto deployed = lenient::text(version, "deployed_at")) b.add(kv("部署时间", *deployed));
  b.add(kv("源码仓库", lenient::textOr(d, "repo", "—")));
  // The flag that makes judgeChangelog warn. The notice comes before the lists because it
  // qualifies both of them.
  if (isTrue(at(d, "stale")))
    b.add(warn("更新流拉不到最新的(GitHub 没通),下面显示的是上一次成功的缓存。标出来是因为:让你以为它是实时的,就是骗人。"));
  if (!releases.empty()) {
    b.add(sectionTitle("发版"));
    // Five releases at most, in the order received; a short list simply ends earlier.
    for (size_t i = 0; i < releases.size() && i < 5; ++i) {
      auto* entry = column(2);
      auto* head = row(10);
      head->pack_start(*figure(textOf(at(releases[i], "tag")), 14, KvRole::ink, 600), false, false);
      head->pack_start(*text(timeText(at(releases[i], "published_at")), 11.5, KvRole::secondary), false, false);
      entry->pack_start(*head, false, false);
      entry->pack_start(*text(textOf(at(releases[i], "name")), 13, KvRole::secondary), false, false);
      b.add(entry);
    }
  }
  if (!commits.empty()) {
    b.add(sectionTitle("最近提交"));
    for (size_t i = 0; i < commits.size() && i < 10; ++i) {
      auto* line = row(10);
      line->pack_start(*figure(textOf(at(commits[i], "sha")), 12, figureInk()), false, false);
      // The message takes the spare width while the identifier before it keeps its own, so long
      // messages get the room.
      line->pack_start(*text(textOf(at(commits[i], "message")), 13, KvRole::secondary), true, true);
      b.add(line);
    }
  }
  if (!at(d, "fetched_at").is_null()) b.add(stamp("更新流拉取于 " + timeText(at(d, "fetched_at"))));
  return b.done();
}

}  // namespace

// The day list goes to the two builders that draw a strip, audit and uptime. It should be the list
// the verdicts were computed with, or the header and the bars will differ.
Gtk::Widget* body(Dataset id, const Json& d, const std::vector<std::string>& days) {
  // There is no default branch, so a compiler with switch warnings enabled can point out a dataset
  // added without a builder.
  switch (id) {
    case Dataset::audit: return audit(d, days);
    case Dataset::funds: return funds(d);
    case Dataset::compensation: return compensation(d);
    case Dataset::fairness: return fairness(d);
    case Dataset::reports: return reports(d);
    case Dataset::uptime: return uptime(d, days);
    case Dataset::dispatch: return dispatch(d);
    case Dataset::kitchen: return kitchen(d);
    case Dataset::governance: return governance(d);
    case Dataset::changelog: return changelog(d);
  }
  // Reached for a value outside the cases above. An empty column is returned so the caller still
  // gets a widget it can place.
  return column();
}

Gtk::Widget* intro(size_t failed) {
  auto* box = column(8);
  box->pack_start(*text("十项公开数据,逐项对照", 19, KvRole::ink, 600), false, false);
  box->pack_start(*text("账目核对、资金去向、平台赔付、分账公平、月度财报、系统可用率、派单算法、明厨亮灶、治理留痕、版本更新。红灯不藏,数字不修饰。", 13,
                        KvRole::secondary),
                  false, false);
  // The caller supplies the number of failed datasets. At 0 the line is left out, so its presence
  // alone signals a problem.
  if (failed > 0) box->pack_start(*bad("当前有 " + std::to_string(failed) + " 项暂时取不到,已在对应区块单独标出。"), false, false);
  return Gtk::make_managed<KvLedgerCard>(*box);
}

}  // namespace transparency_sections
