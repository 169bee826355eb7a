#include <gtest/gtest.h>

#include "record_table.h"
#include "shared/models/miniapp_models.h"
#include "shared/models/service_models.h"
#include "shared/models/voucher_models.h"

using namespace models;

namespace {

using record_table::Json;
using record_table::kMissing;

TEST(VoucherRecords, KeyRulesAndLabels) {
  record_table::run<VoucherDeal>(
      Json::parse(R"({"id":1,"merchant_id":2,"title":"双人餐","sell_price_cents":8800,"face_value_cents":10000,"total_count":50})"),
      {{"defaults", {}, [](const VoucherDeal& d) {
          EXPECT_EQ(d.perUserLimit, 5);
          EXPECT_EQ(d.validDays, 90);
          EXPECT_EQ(d.soldCount, 0);
        }},
       {"no total_count", {{"total_count", kMissing}}, nullptr}});

  const Json ticket = Json::parse(
      R"({"purchase_no":"P1","voucher_id":1,"merchant_id":2,"sell_price_cents":1,"face_value_cents":2,"code":"ABCDEFGHIJ","status":"paid"})");
  struct Row {
    record_table::Edits edits;
    const char* label;
    bool usable;
  };
  for (const auto& row : std::vector<Row>{{{}, "待使用", true},
                                          {{{"expired", true}}, "已过期", false},
                                          {{{"status", "pending_payment"}}, "待支付", false},
                                          {{{"status", "redeemed"}}, "已使用", false},
                                          {{{"status", "refunded"}}, "已退款", false},
                                          {{{"status", "frozen"}}, "已关闭", false}}) {
    const auto t = VoucherTicket::fromJson(record_table::with(ticket, row.edits));
    EXPECT_EQ(t.statusLabel(), row.label);
    EXPECT_EQ(t.usable(), row.usable) << row.label;
  }
  const auto t = VoucherTicket::fromJson(ticket);
  EXPECT_EQ(t.prettyCode(), "ABCD EFGH IJ");
  EXPECT_FALSE(t.merchantLat.has_value());
  auto code = [&](const char* c) { return VoucherTicket::fromJson(record_table::with(ticket, {{"code", c}})).prettyCode(); };
  EXPECT_EQ(code("ABCDEFGH"), "ABCD EFGH");
  EXPECT_EQ(code(""), "");
  EXPECT_EQ(code("AB"), "AB");
  EXPECT_THROW(VoucherTicket::fromJson(record_table::with(ticket, {{"face_value_cents", kMissing}})), FormatError);
}

TEST(MiniAppRecords, EveryKeyHasADefault) {
  const auto card = MiniAppCard::fromJson(Json::object());
  EXPECT_EQ(card.appid, "");
  EXPECT_EQ(card.id, 0);
  EXPECT_EQ(card.kind, "app");
  EXPECT_FALSE(card.curated);
  EXPECT_EQ(card.developer.name, "");
  EXPECT_FALSE(card.developer.verified || card.developer.official);
  EXPECT_EQ(MiniAppCard::fromJson(Json{{"id", 12.7}}).id, 12);
  EXPECT_THROW(MiniAppCard::fromJson(Json{{"developer", "x"}}), FormatError);
  EXPECT_THROW(MiniAppCard::fromJson(Json{{"is_official", 1}}), FormatError);

  const auto detail = MiniAppDetail::fromJson(Json::parse(R"({"appid":"wx1","version":"1.0"})"));
  EXPECT_EQ(detail.card.appid, "wx1");
  EXPECT_FALSE(detail.version.has_value());
  EXPECT_FALSE(detail.me.starred || detail.me.profileGranted);
  EXPECT_EQ(detail.status, "online");
  const auto full = MiniAppDetail::fromJson(Json::parse(
      R"({"version":{"version":"2.1","build":31.9,"released_at":"2025-01-02T03:04:05Z"},"me":{"starred":true},
          "data_declaration":[{"field":"位置","purpose":"配送"}]})"));
  ASSERT_TRUE(full.version.has_value());
  EXPECT_EQ(full.version->build, 31);
  EXPECT_TRUE(full.version->releasedAt.has_value());
  EXPECT_TRUE(full.me.starred);
  EXPECT_EQ(full.dataDeclaration.at(0).purpose, "配送");
  EXPECT_THROW(MiniAppDetail::fromJson(Json::parse(R"({"version":{"build":"x"}})")), FormatError);

  const auto item = MiniAppDataItem::fromJson(Json::parse(R"({"appid":"a","usage":{"keys":3.9,"bytes":2048}})"));
  EXPECT_EQ(item.usage.storedKeys, 3);
  EXPECT_EQ(item.usage.bytes, 2048);
  const auto cat = MiniAppCatalog::fromJson(Json::parse(R"({"items":[{}],"categories":[{"key":"k"}],"total":3.5})"));
  EXPECT_EQ(cat.items.size(), 1u);
  EXPECT_EQ(cat.categories[0].label, "");
}

TEST(ServiceRecords, KeyRules) {
  record_table::run<Ticket>(Json::parse(R"({"id":1,"content":"q","status":"open","created_at":"t"})"),
                            {{"reply default", {}, [](const Ticket& t) {
                                EXPECT_EQ(t.reply, "");
                                EXPECT_FALSE(t.repliedAt);
                              }},
                             {"no created_at", {{"created_at", kMissing}}, nullptr},
                             {"no id", {{"id", kMissing}}, nullptr}});
  EXPECT_THROW(PlatformAnnouncement::fromJson(Json::parse(R"({"id":1,"title":"t"})")), FormatError);
}

}  // namespace
