// Call tests of the business families: a signed-in client and the fake's area models.
#pragma once

#include "area_miniapps_service.h"
#include "area_orders.h"
#include "area_places.h"
#include "area_shops.h"
#include "area_stays_vouchers.h"
#include "support/signed_in.h"

class CallsTest : public SignedInTest {
 protected:
  area_shops::Model& shops() { return fp.model<area_shops::Model>(); }
  area_orders::Model& orders() { return fp.model<area_orders::Model>(); }
  area_places::Model& places() { return fp.model<area_places::Model>(); }
  area_stays_vouchers::Model& stays() { return fp.model<area_stays_vouchers::Model>(); }
  area_miniapps_service::Model& service() { return fp.model<area_miniapps_service::Model>(); }
  // A shop with two dishes.
  int64_t addShop(int64_t id = 101) {
    shops().merchants[id] = area_shops::makeMerchant(id, "川味小馆", 30.66, 104.06);
    shops().dishes[id] = {area_shops::makeDish(id * 10 + 1, id, "宫保鸡丁", 1500),
                          area_shops::makeDish(id * 10 + 2, id, "米饭", 200)};
    return id;
  }
};
