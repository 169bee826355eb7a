// Where one order's money goes, to the cent: the one split every screen shows (the
// money-flow page, the order list's chips, the order page's money card, share cards),
// and the two small texts of the money-flow page. No GTK here: other areas may read it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "shared/models/order_models.h"

class ApiClient;
// The kit's row of a money-flow view (shared/kit/kv_widgets.h).
struct KvFlowItem;

namespace money_flow_page {

struct SplitPart {
  std::string label;
  std::string party;  // "商家", "骑手", "平台", "商品款" or "退回"
  int64_t cents = 0;
  std::string note;
  bool isPlatform = false;
};

struct OrderSplit {
  std::vector<SplitPart> parts;
};

OrderSplit orderSplit(const models::Order& order);
// The split's rows for the money-flow view; only a non-errand order's platform row
// carries `whyFivePercent`. (Made where the view is: its caller includes the kit.)
std::vector<KvFlowItem> flowItems(std::function<void()> whyFivePercent, const models::Order& order,
                                  const OrderSplit& split);

// The four promises under the split.
std::vector<std::string> promisesFor(const models::Order& order);
// The local creation date, "2026-03-05" (the year unpadded, month and day two digits); ""
// when the time does not parse.
std::string dateOf(const models::Order& order);
// "服务器、客服与赔付池 · 按商家侧口径 ¥1.30 / ¥26.00 = 5%"
std::string platformNote(int64_t commission, int64_t goodsBase);

// The first of the user's latest orders with commission and total above 0, or none (a
// failed request counts as none).
Task<std::optional<models::Order>> orderToExplain(ApiClient& client);

}  // namespace money_flow_page
