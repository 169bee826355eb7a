// Group-buy vouchers.
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "shared/client/api_shape.h"
#include "shared/models/voucher_models.h"

using namespace models;

using api_shape::path;

Task<std::vector<VoucherDeal>> ApiClient::voucherDeals() {
  // The bare collection path lists the deals; a ticket's own calls sit below "purchases".
  return api_shape::listCall<VoucherDeal>(*this, path({"vouchers"}));
}

Task<VoucherTicket> ApiClient::purchaseVoucher(int64_t dealId) {
  // Addressed by the numeric deal id. Paying and refunding take the purchase number instead, so
  // the two identifiers are not interchangeable.
  return api_shape::recordCall<VoucherTicket>(*this, "POST", path({"vouchers", dealId, "purchase"}));
}

Task<VoucherTicket> ApiClient::payVoucherMock(std::string purchaseNo) {
  return api_shape::recordCall<VoucherTicket>(*this, "POST", path({"vouchers", "purchases", purchaseNo, "pay", "mock"}));
}

Task<std::vector<VoucherTicket>> ApiClient::myVoucherTickets() {
  return api_shape::listCall<VoucherTicket>(*this, path({"vouchers", "purchases", "mine"}));
}

Task<VoucherTicket> ApiClient::refundVoucher(std::string purchaseNo) {
  // Sends no body: the purchase number in the path is all the request says about what to refund.
  return api_shape::recordCall<VoucherTicket>(*this, "POST", path({"vouchers", "purchases", purchaseNo, "refund"}));
}
