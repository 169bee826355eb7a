/*
 * Defines the voucher JSON conversions and the ticket's two display texts.
 */
#include "shared/models/voucher_models.h"

namespace models {

KV_RECORD_JSON(VoucherDeal)
KV_RECORD_JSON(VoucherTicket)

std::string VoucherTicket::statusLabel() const {
  // Comes first so that an expired ticket shows as such even while its status is still "paid".
  if (expired) return "已过期";
  if (status == "pending_payment") return "待支付";
  if (status == "paid") return "待使用";
  if (status == "redeemed") return "已使用";
  if (status == "refunded") return "已退款";
  return "已关闭";
}

std::string VoucherTicket::prettyCode() const {
  std::string out;
  for (size_t i = 0; i < code.size(); ++i) {
    // The space goes in before a new group, so eight characters give "ABCD EFGH" with none
    // trailing.
    if (i > 0 && i % 4 == 0) out += ' ';
    out += code[i];
  }
  return out;
}

}  // namespace models
