// Parsing a reply of 1,000 orders (each with items and an event history) from JSON text
// into records: milliseconds per reply and MB/s of JSON.
#include <chrono>
#include <cstdio>
#include <string>

#include "shared/models/order_models.h"

using namespace models;

namespace {

using Json = json_keys::Json;

// Builds one order with four items and six events. Only the number, the id and the merchant id
// depend on i; the merchant id cycles through 100 to 129.
Json order(int i) {
  Json items = Json::array();
  for (int k = 0; k < 4; ++k)
    items.push_back({{"dish_id", 1000 + k}, {"name", "招牌菜 " + std::to_string(k)}, {"price_cents", 1200 + 100 * k},
                     {"quantity", 1 + k % 2}, {"is_alcohol", false}});
  Json events = Json::array();
  for (const char* s : {"pending_payment", "paid", "accepted", "ready", "picked_up", "delivered"})
    events.push_back({{"to_status", s}, {"actor_role", "system"}, {"created_at", "2025-03-07T09:05:00"}, {"note", ""}});
  // The amounts agree with each other: 5400 food + 100 packing - 500 discount + 300 delivery + 0
  // tip = 5300 total, and the fee parts 250 + 50 make up the delivery fee. Keep them in step when
  // changing one.
  return {{"order_no", "D" + std::to_string(20250000 + i)}, {"id", i}, {"merchant_id", 100 + i % 30},
          {"merchant_name", "川味小馆"}, {"merchant_address", "天府大道 1 号"}, {"merchant_lat", 30.66}, {"merchant_lng", 104.06},
          {"rider_phone", "13900000000"}, {"rider_id", 77}, {"status", "delivered"}, {"items", items},
          {"food_cents", 5400}, {"packing_fee_cents", 100}, {"discount_cents", 500}, {"delivery_fee_cents", 300},
          {"tip_cents", 0}, {"total_cents", 5300}, {"commission_cents", 270}, {"address", "锦华苑 3 栋 501"},
          {"lat", 30.64}, {"lng", 104.04}, {"scheduled_at", nullptr}, {"order_kind", "food"}, {"biz_type", "food"},
          {"fee_parts", {{"base", 250}, {"distance", 50}}}, {"fee_part_labels", {{"base", "基础"}, {"distance", "距离"}}},
          {"customer_credit", {{"score", 92}, {"level_label", "良好"}}}, {"urge_count", 0}, {"est_minutes", 28.5},
          {"events", events}, {"created_at", "2025-03-07T09:00:00"}};
}

}  // namespace

int main() {
  Json reply = Json::array();
  for (int i = 0; i < 1000; ++i) reply.push_back(order(i));
  // The text is made once, outside the timed runs, so serialising is not part of the figure.
  const std::string text = reply.dump();

  // Uses the parsed records so that the work has a visible result. With every record read, a run
  // adds 6,000 events and 1,000 orders; the 3 warm-up and 20 timed runs together give 161,000.
  size_t checksum = 0;
  auto once = [&] {
    const Json parsed = Json::parse(text);
    const auto orders = json_keys::Reader::list<Order>(parsed, "orders");
    // The events are read in a second pass over the same parsed JSON, so the time of a reply
    // covers the text parse, the orders and their event histories.
    for (const auto& e : parsed) checksum += json_keys::Reader::list<OrderEvent>(e["events"], "events").size();
    checksum += orders.size();
  };
  for (int i = 0; i < 3; ++i) once();  // warm up
  const int runs = 20;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) once();
  // This is the mean over the 20 runs, not a median, so one slow run raises it.
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
  // The rate uses decimal megabytes: bytes / 1e6 over the milliseconds turned into seconds.
  std::printf("orders_parse: 1000 orders (%zu bytes of JSON): %.2f ms per reply, %.1f MB/s (checksum %zu)\n", text.size(),
              ms, text.size() / 1e6 / (ms / 1000), checksum);
  return 0;
}
