// What the order page's cancellation, refund and after-sale flows show and send, as
// plain values: the cancel reasons, the bill sheet of a cancel quote and the split it
// confirms, the self-refund reply, the after-sale form's checks, the case card and the
// refund card. No GTK here.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shared/models/order_models.h"

namespace aftersale_rules {

using Json = nlohmann::ordered_json;

// ---- cancellation
// The fixed reasons, in the sheet's order; the chosen text is sent as it is.
inline const std::array<std::string, 4> kCancelReasons = {"点错了/重新下单", "不想要了", "地址/电话填错", "其他原因"};

// "customer" → "退回你" …; any other value unchanged.
std::string partyLabel(const std::string& to);
// A value shown as text: a string itself, a number in its shortest form, null or absent "".
std::string textOf(const Json& v);
// "¥" and a number of cents with two decimals ("¥0.05"); a non-number counts as 0.
std::string yuanText(const Json& cents);

struct BillLine {
  std::string name, amount, why;  // amount: "¥12.34 · 归商家"
  bool toCustomer = false;        // green, else secondary
};
struct Bill {
  std::string stage;  // "当前:<stage_label>"
  std::vector<BillLine> lines;
  std::string foodTo;  // "" shows nothing
  std::string refund;  // "¥12.34"
  bool refundGreen = false;
  std::string hint;  // the quote's hint and the fixed transparency sentence
};
Bill billOf(const Json& quote);

// What confirming sends: the quote's string "stage" and numeric "refund_cents" (as an
// integer); none when either is missing, then nothing may be sent.
struct Split {
  std::string stage;
  int64_t refundCents = 0;
};
std::optional<Split> agreedSplit(const Json& quote);

// The split appeal's dialog texts.
struct AppealCopy {
  std::string title, body, hint;
};
AppealCopy splitAppealCopy();

// ---- refunds and support
// Only the JSON value true counts.
bool selfRefundEligible(const Json& check);
// The self-refund dialog's text: the reply's "reason" and the fixed question.
std::string selfRefundQuestion(const Json& check);
// The ticket text for the support centre: "ticket_context", "" when absent.
std::string ticketContext(const Json& check);
// "售后申诉,订单号 <no>:".
std::string appealTicket(const std::string& orderNo);

// ---- the after-sale form
inline constexpr size_t kMaxPhotos = 3;
inline constexpr size_t kMaxReasonChars = 500;
// The refusal of a submission before it is sent, or none: fewer than 4 characters
// after trimming, then no photo.
std::optional<std::string> afterSaleRefusal(const std::string& text, size_t photos);

// ---- the case card
enum class Tone { primary, green, amber, red };
struct CaseLook {
  std::string title;  // "售后:商家处理中"
  std::string icon;   // a Material icon name
  Tone tone = Tone::primary;
  bool appeal = false;  // the "如有异议" line
};
CaseLook caseLook(const models::AfterSale& c);

// ---- the refund card
// "¥2.00 · 少送米饭" and, when created_at has 16 characters or more, "(03-05 18:07 受理)".
std::string refundLine(const models::RefundRecord& r);
struct StatusLook {
  std::string icon, text;
  Tone tone = Tone::amber;
};
StatusLook refundStatusOf(const models::RefundRecord& r);
// The sentence shown while the order has a refund but no records yet.
std::string refundNoteLine(const models::Order& o);

}  // namespace aftersale_rules
