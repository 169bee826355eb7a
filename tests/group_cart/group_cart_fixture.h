// Group cart tests: a signed-in owner, a shop with a small menu, two friends who act on
// the fake through its hooks, and group-cart states opened on the virtual clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/group_cart/group_cart_state.h"
#include "area_shops.h"
#include "support/cart_text.h"
#include "support/main_loop.h"
#include "support/signed_in.h"

class GroupCartTest : public SignedInTest {
 protected:
  using json = nlohmann::json;
  using Json = nlohmann::ordered_json;

  // Shop 101: 宫保鸡丁 (11, ¥15, stock 3), 米饭 (12, ¥2), 酸辣粉 (13, ¥12, 辣度 required:
  // 微辣 / 特辣 +¥1, 加料 multi: 加蛋 +¥2), 冰粉 (14, off sale); minimum ¥20; promos
  // 满30减5, 满30减4, 满50减12.
  GroupCartTest();
  ~GroupCartTest() override;

  area_shops::Model& shops() { return fp.model<area_shops::Model>(); }
  json& cartOf(const std::string& code) { return shops().groupCarts.at(code); }
  // A cart opened by the signed-in user, with both friends on it.
  std::string openCart();
  // A friend's line, set as that friend would.
  void friendSets(const fake::User& who, const std::string& code, int64_t dish, int64_t qty,
                  std::vector<std::string> choices = {}, std::string note = "") {
    area_shops::setGroupLineAs(fp, code, who.id, dish, qty, choices, note);
  }

  // Opens a state on the code and waits for its first read (cart, error or end).
  std::shared_ptr<group_cart::GroupCartState> open(const std::string& code);
  // Lets replies in flight arrive (real loopback I/O, virtual timers untouched).
  void settle(int ms = 120) { test_loop::settle(std::chrono::milliseconds(ms)); }
  // Moves the virtual clock in 500 ms steps, letting replies arrive between them.
  void advance(std::chrono::milliseconds d);
  size_t reads(const std::string& code) const { return fp.requestsTo("GET", "/group-carts/" + code).size(); }
  std::vector<fake::RecordedRequest> itemCalls(const std::string& code) const {
    return fp.requestsTo("POST", "/group-carts/" + code + "/items");
  }

  test_loop::VirtualClock clock_;
  models::Merchant shop;
  fake::User lin, jie;
  std::vector<std::string> snacks;
  int endings = 0;
  std::vector<std::shared_ptr<group_cart::GroupCartState>> opened_;
};
