// Call tests of the business families: a signed-in client and the fake's commerce model.
#pragma once

#include "commerce_model.h"
#include "support/signed_in.h"

class CallsTest : public SignedInTest {
 protected:
  commerce::Model& model() { return fp.model<commerce::Model>(); }
  // A shop with two dishes.
  int64_t addShop(int64_t id = 101) {
    model().merchants[id] = commerce::makeMerchant(id, "川味小馆", 30.66, 104.06);
    model().dishes[id] = {commerce::makeDish(id * 10 + 1, id, "宫保鸡丁", 1500),
                          commerce::makeDish(id * 10 + 2, id, "米饭", 200)};
    return id;
  }
};
