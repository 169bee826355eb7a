/*
 * Turns the server's quote, check, case and refund data into display texts and into the values to
 * send back. Display goes through textOf() and yuanText(), which accept whatever JSON type arrives
 * and fall back to an empty text or zero. agreedSplit() is strict instead and yields nothing when
 * a field is unusable, because its result is sent and not just shown. The functions share no state
 * and can be called in any order.
 */
#include "app/orders/aftersale_rules.h"

#include <glib.h>

#include <cmath>

#include "runtime/num_format.h"
#include "runtime/text.h"
#include "shared/kit/kv_format.h"
#include "shared/models/lenient.h"

namespace aftersale_rules {

namespace {

double centsOf(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }

}  // namespace

std::string partyLabel(const std::string& to) {
  if (to == "customer") return "退回你";
  if (to == "merchant") return "归商家";
  if (to == "rider") return "归骑手";
  if (to == "platform") return "平台";
  return to;
}

// Strings come first so that they are shown without the quotes dump() would add. The integer test
// precedes is_number(), which is true for integers too. Arrays and objects end up as their JSON
// text.
std::string textOf(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  if (v.is_number()) return num_format::shortest(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_null()) return "";
  return v.dump();
}

// Integers are formatted without passing through a double. A fractional type such as 250.0 is
// divided to 2.5 and gives "¥2.50"; a string or null gives "¥0.00".
std::string yuanText(const Json& cents) {
  if (cents.is_number_integer()) return kv_widgets::yuanOf(cents.get<int64_t>());
  return "¥" + num_format::fixed(centsOf(cents) / 100.0, 2);
}

Bill billOf(const Json& quote) {
  Bill b;
  b.stage = "当前:" + textOf(lenient::at(quote, "stage_label"));
  for (const Json& l : lenient::list(quote, "lines")) {
    BillLine line;
    // The raw value is kept because toCustomer compares it, not the translated label.
    const std::string to = textOf(lenient::at(l, "to"));
    line.name = textOf(lenient::at(l, "name"));
    line.amount = yuanText(lenient::at(l, "cents")) + " · " + partyLabel(to);
    line.why = textOf(lenient::at(l, "why"));
    line.toCustomer = to == "customer";
    b.lines.push_back(std::move(line));
  }
  b.foodTo = textOf(lenient::at(quote, "food_to"));
  const Json refund = lenient::at(quote, "refund_cents");
  b.refund = yuanText(refund);
  // Green needs at least one whole cent: 1 qualifies, 0 and 0.5 do not.
  b.refundGreen = centsOf(refund) >= 1;
  b.hint = textOf(lenient::at(quote, "appeal_hint")) + "完整口径公开在Corvane透明中心,任何人都能查。";
  return b;
}

std::optional<Split> agreedSplit(const Json& quote) {
  const auto stage = lenient::text(quote, "stage");
  const Json& refund = lenient::at(quote, "refund_cents");
  if (!stage || !refund.is_number()) return std::nullopt;
  if (refund.is_number_integer()) return Split{*stage, refund.get<int64_t>()};
  const double d = refund.get<double>();
  // The bound lies just under 2^53, about 9.007e15, so the cast to int64_t below is defined and
  // loses no whole cents. A refund of 1e16 given as a double yields no split.
  if (!std::isfinite(d) || std::fabs(d) > 9e15) return std::nullopt;
  // Cuts towards zero: 1234.9 is sent as 1234.
  return Split{*stage, static_cast<int64_t>(std::trunc(d))};
}

AppealCopy splitAppealCopy() {
  return {"申诉这一单的判责",
          "说说为什么你认为这一单不该由你承担。平台会复核;改判的话,你承担的那部分由平台原路退回(平台判错了,平台自己认),不会向商家和骑手追款。",
          "例如:商家做错了菜 / 骑手一直没动"};
}

bool selfRefundEligible(const Json& check) {
  return lenient::flag(check, "eligible");
}

std::string selfRefundQuestion(const Json& check) {
  return textOf(lenient::at(check, "reason")) + ",将全额退回原路。确认退款?";
}

std::string ticketContext(const Json& check) { return textOf(lenient::at(check, "ticket_context")); }

std::string appealTicket(const std::string& orderNo) { return "售后申诉,订单号 " + orderNo + ":"; }


std::optional<std::string> afterSaleRefusal(const std::string& text, size_t photos) {
  // Counts UTF-16 units after trimming, so four Chinese characters pass and blanks around them do
  // not help. The text is checked before the photos, so a form failing both reports the text.
  if (text::utf16Length(text::trim(text)) < 4) return "请描述遇到的问题(至少 4 个字)";
  if (photos == 0) return "请至少上传 1 张照片举证";
  return std::nullopt;
}

CaseLook caseLook(const models::AfterSale& c) {
  if (c.status == "pending") return {"售后:商家处理中", "hourglass_empty", Tone::primary, false};
  if (c.status == "accepted") return {"售后:已退款", "check_circle", Tone::green, false};
  if (c.status == "rejected") return {"售后:商家已回复", "info", Tone::primary, true};
  // An unknown status is shown as it came, styled like a pending case and without the appeal line.
  return {"售后:" + c.status, "hourglass_empty", Tone::primary, false};
}

std::string refundLine(const models::RefundRecord& r) {
  std::string line = kv_widgets::yuanOf(r.amountCents) + " · " + r.reason;
  if (text::utf16Length(r.createdAt) >= 16) {
    // Units 5 to 15 of an ISO time drop the year and the seconds: "YYYY-03-05T18:07:00" gives
    // "03-05T18:07", then the T becomes a space. It is a plain cut with no time zone conversion.
    std::string when = text::substringUtf16(r.createdAt, 5, 16);
    if (auto t = when.find('T'); t != std::string::npos) when[t] = ' ';
    line += "(" + when + " 受理)";
  }
  return line;
}

StatusLook refundStatusOf(const models::RefundRecord& r) {
  if (r.status == "success") return {"check_circle", "已原路退回你的支付账户", Tone::green};
  if (r.status == "failed") return {"error", "退款遇到问题,平台已介入处理", Tone::red};
  // Any status other than the two above counts as still being processed.
  return {"hourglass_empty", "银行处理中,一般 1-3 个工作日到账", Tone::amber};
}

std::string refundNoteLine(const models::Order& o) { return o.refundNote + ",退款原路返回"; }

}  // namespace aftersale_rules
