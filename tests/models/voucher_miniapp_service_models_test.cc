/*
 * Checks how voucher, mini-app and service records read JSON: which keys may be absent, what value
 * stands in for them, and which input ends in FormatError. The first test of each suite starts
 * from a small object and drops, sets or mistypes keys. The later tests pass a full object to
 * expectAllKeys with a callback that checks the parsed fields. Where a value is cut or reformatted
 * on the way, a further argument names the resulting form, such as 12 for an id of 12.7. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "support/record_table.h"
#include "shared/models/miniapp_models.h"
#include "shared/models/service_models.h"
#include "shared/models/voucher_models.h"

using namespace models;

namespace {

using record_table::Json;
using record_table::kMissing;

// Goes from required and defaulted keys to values the ticket works out for itself: its label,
// whether it can be used, and its grouped code.
TEST(VoucherRecords, KeyRulesAndLabels) {
  // The base object holds just the six keys shown, so the row without edits tests defaults and the
  // row with a null check tests a required key.
  record_table::run<VoucherDeal>(
      Json::parse(R"({"id":1,"merchant_id":2,"title":"双人餐","sell_price_cents":8800,"face_value_cents":10000,"total_count":50})"),
      {{"defaults", {}, [](const VoucherDeal& d) {
          // The limit and the validity period don't fall back to zero when their keys are absent;
          // the sold count does.
          EXPECT_EQ(d.perUserLimit, 5);
          EXPECT_EQ(d.validDays, 90);
          EXPECT_EQ(d.soldCount, 0);
        }},
       {"no total_count", {{"total_count", kMissing}}, nullptr}});

  // A paid ticket with no expired key, which makes it the usable case. The code has ten letters so
  // that its last group comes out short.
  const Json ticket = Json::parse(
      R"({"purchase_no":"P1","voucher_id":1,"merchant_id":2,"sell_price_cents":1,"face_value_cents":2,"code":"ABCDEFGHIJ","status":"paid"})");
  // Separate from record_table::Row: each of these rows must parse, and what varies is the label
  // and the usable flag.
  struct Row {
    record_table::Edits edits;
    const char* label;
    bool usable;
  };
  // The expired row leaves the status at paid, so it shows that expiry overrides a paid status in
  // both the label and usable(). Of the six rows, only the unedited paid ticket may be used.
  for (const auto& row : std::vector<Row>{{{}, "待使用", true},
                                          {{{"expired", true}}, "已过期", false},
                                          {{{"status", "pending_payment"}}, "待支付", false},
                                          {{{"status", "redeemed"}}, "已使用", false},
                                          {{{"status", "refunded"}}, "已退款", false},
                                          {{{"status", "frozen"}}, "已关闭", false}}) {
    // with() takes its base by value, so edits from one row don't carry over into the next.
    const auto t = VoucherTicket::fromJson(record_table::with(ticket, row.edits));
    EXPECT_EQ(t.statusLabel(), row.label);
    // The rows have no name, so the label tells which one failed.
    EXPECT_EQ(t.usable(), row.usable) << row.label;
  }
  const auto t = VoucherTicket::fromJson(ticket);
  // Groups of four from the left, with the remainder last: ten letters give 4 + 4 + 2.
  EXPECT_EQ(t.prettyCode(), "ABCD EFGH IJ");
  // A missing latitude stays empty instead of turning into 0, which would be a real position.
  EXPECT_FALSE(t.merchantLat.has_value());
  // Swaps in another code and leaves the rest of the ticket as it is, to try the grouping at its
  // edge lengths.
  auto code = [&](const char* c) { return VoucherTicket::fromJson(record_table::with(ticket, {{"code", c}})).prettyCode(); };
  // Eight letters fill two groups exactly, so no space may follow the last one.
  EXPECT_EQ(code("ABCDEFGH"), "ABCD EFGH");
  EXPECT_EQ(code(""), "");
  // Shorter than one group, so no space is added.
  EXPECT_EQ(code("AB"), "AB");
  EXPECT_THROW(VoucherTicket::fromJson(record_table::with(ticket, {{"face_value_cents", kMissing}})), FormatError);
}

// An empty object is a valid card. The rule covers absent keys only; a key that is present with
// the wrong type can still be refused.
TEST(MiniAppRecords, EveryKeyHasADefault) {
  const auto card = MiniAppCard::fromJson(Json::object());
  EXPECT_EQ(card.appid, "");
  EXPECT_EQ(card.id, 0);
  // This default is a word, not empty text, so a card without the key still has a usable kind.
  EXPECT_EQ(card.kind, "app");
  EXPECT_FALSE(card.curated);
  // With no developer key the card still holds a developer, with an empty name and its flags off,
  // so callers needn't test for one.
  EXPECT_EQ(card.developer.name, "");
  EXPECT_FALSE(card.developer.verified || card.developer.official);
  // The fraction is dropped, not rounded: rounding 12.7 would give 13.
  EXPECT_EQ(MiniAppCard::fromJson(Json{{"id", 12.7}}).id, 12);
  // Text where an object belongs is an error and doesn't fall back to the default developer.
  EXPECT_THROW(MiniAppCard::fromJson(Json{{"developer", "x"}}), FormatError);
  // The number 1 isn't accepted as true; the flag must be a JSON boolean.
  EXPECT_THROW(MiniAppCard::fromJson(Json{{"is_official", 1}}), FormatError);

  // Here version is text instead of an object. The detail treats that as having no version and
  // still parses, which is more lenient than the card is with its developer key.
  const auto detail = MiniAppDetail::fromJson(Json::parse(R"({"appid":"wx1","version":"1.0"})"));
  EXPECT_EQ(detail.card.appid, "wx1");
  EXPECT_FALSE(detail.version.has_value());
  EXPECT_FALSE(detail.me.starred || detail.me.profileGranted);
  // An absent status reads as online, so a caller can't tell the two apart from this field.
  EXPECT_EQ(detail.status, "online");
  // No appid and no other card keys here: the detail parses from its own keys alone.
  const auto full = MiniAppDetail::fromJson(Json::parse(
      R"({"version":{"version":"2.1","build":31.9,"released_at":"2025-01-02T03:04:05Z"},"me":{"starred":true},
          "data_declaration":[{"field":"位置","purpose":"配送"}]})"));
  ASSERT_TRUE(full.version.has_value());
  // 31.9 is cut to 31, where rounding would give 32.
  EXPECT_EQ(full.version->build, 31);
  EXPECT_TRUE(full.version->releasedAt.has_value());
  EXPECT_TRUE(full.me.starred);
  EXPECT_EQ(full.dataDeclaration.at(0).purpose, "配送");
  // Once version is an object its contents are checked, so a build given as text fails the whole
  // detail, unlike the version given as text above.
  EXPECT_THROW(MiniAppDetail::fromJson(Json::parse(R"({"version":{"build":"x"}})")), FormatError);

  // The keys count arrives as 3.9 and is cut to 3. It is stored under another name, storedKeys.
  const auto item = MiniAppDataItem::fromJson(Json::parse(R"({"appid":"a","usage":{"keys":3.9,"bytes":2048}})"));
  EXPECT_EQ(item.usage.storedKeys, 3);
  EXPECT_EQ(item.usage.bytes, 2048);
  // A fractional total is accepted too, and the empty item counts as a card of defaults instead of
  // being dropped.
  const auto cat = MiniAppCatalog::fromJson(Json::parse(R"({"items":[{}],"categories":[{"key":"k"}],"total":3.5})"));
  EXPECT_EQ(cat.items.size(), 1u);
  EXPECT_EQ(cat.categories[0].label, "");
}

TEST(ServiceRecords, KeyRules) {
  // The base leaves out reply and replied_at, the two keys the first row expects to do without.
  record_table::run<Ticket>(Json::parse(R"({"id":1,"content":"q","status":"open","created_at":"t"})"),
                            {{"reply default", {}, [](const Ticket& t) {
                                // The two absent keys read differently: reply becomes empty text,
                                // while repliedAt holds no value at all.
                                EXPECT_EQ(t.reply, "");
                                EXPECT_FALSE(t.repliedAt);
                              }},
                             {"no created_at", {{"created_at", kMissing}}, nullptr},
                             {"no id", {{"id", kMissing}}, nullptr}});
  // An announcement without content is refused, whereas a ticket without a reply is fine.
  EXPECT_THROW(PlatformAnnouncement::fromJson(Json::parse(R"({"id":1,"title":"t"})")), FormatError);
}

// Every key of each voucher, mini-app and service record present, with values unlike
// the defaults.
TEST(VoucherRecords, EveryKeyPresent) {
  // Sold count, limit and validity are 37, 2 and 30 here, so a parser that ignored those keys and
  // kept 0, 5 and 90 would fail.
  record_table::expectAllKeys<VoucherDeal>(
      Json::parse(R"({"id": 400, "merchant_id": 101, "title": "双人套餐", "description": "含两份主食",
                      "sell_price_cents": 8800, "face_value_cents": 10000, "total_count": 500, "sold_count": 37,
                      "per_user_limit": 2, "valid_days": 30, "is_active": true, "merchant_name": "成都川味小馆",
                      "merchant_logo": "/media/logo.png"})"),
      [](const VoucherDeal& d) {
        EXPECT_EQ(d.id, 400);
        EXPECT_EQ(d.title, "双人套餐");
        EXPECT_EQ(d.description, "含两份主食");
        EXPECT_EQ(d.sellPriceCents, 8800);
        EXPECT_EQ(d.faceValueCents, 10000);
        EXPECT_EQ(d.soldCount, 37);
        EXPECT_EQ(d.perUserLimit, 2);
        EXPECT_EQ(d.validDays, 30);
        EXPECT_EQ(d.merchantName, "成都川味小馆");
        EXPECT_EQ(d.merchantLogo, "/media/logo.png");
      });
  // The money adds up: 440 commission and 8360 net make the 8800 price. The ticket is both
  // redeemed and expired, and the check reads the two stored fields, not the label made from them.
  record_table::expectAllKeys<VoucherTicket>(
      Json::parse(R"({"purchase_no": "V20250001", "voucher_id": 400, "merchant_id": 101, "sell_price_cents": 8800,
                      "face_value_cents": 10000, "commission_cents": 440, "net_cents": 8360, "code": "8235197046",
                      "status": "redeemed", "expires_at": "2025-06-05T00:00:00", "redeemed_at": "2025-03-08T12:00:00",
                      "title": "双人套餐", "merchant_name": "成都川味小馆", "merchant_address": "天府大道 101 号",
                      "merchant_lat": 30.6598, "merchant_lng": 104.0657, "expired": true})"),
      [](const VoucherTicket& t) {
        EXPECT_EQ(t.purchaseNo, "V20250001");
        EXPECT_EQ(t.sellPriceCents, 8800);
        EXPECT_EQ(t.code, "8235197046");
        EXPECT_EQ(t.status, "redeemed");
        EXPECT_EQ(t.title, "双人套餐");
        EXPECT_EQ(t.merchantName, "成都川味小馆");
        EXPECT_EQ(t.merchantAddress, "天府大道 101 号");
        // An empty optional never equals a number, so this also proves the coordinate is present.
        // Exact comparison works because both sides come from the same decimal text.
        EXPECT_EQ(t.merchantLat, 30.6598);
        EXPECT_EQ(t.merchantLng, 104.0657);
        EXPECT_TRUE(t.expired);
      });
}

TEST(MiniAppRecords, EveryKeyPresent) {
  // The card's keys, which the detail and the data item read from the same object.
  const Json card = Json::parse(R"({"appid": "kv0123456789abcdef", "id": 12.7, "name": "公交查询", "icon": "/media/icon.png",
      "tagline": "公交查询,随用随走", "kind": "game", "category": "life", "category_label": "生活", "hosting": "platform",
      "is_official": true, "curated": true, "developer": {"name": "示例工作室", "verified": true},
      "first_released_at": "2025-01-02T03:04:05Z"})");
  // Shared by the card, detail and data item checks, because all three read the same card keys. A
  // change to the card object above has to be matched here.
  const auto checkCard = [](const MiniAppCard& c) {
    EXPECT_EQ(c.appid, "kv0123456789abcdef");
    EXPECT_EQ(c.id, 12);
    EXPECT_EQ(c.name, "公交查询");
    EXPECT_EQ(c.icon, "/media/icon.png");
    EXPECT_EQ(c.tagline, "公交查询,随用随走");
    EXPECT_EQ(c.kind, "game");
    EXPECT_TRUE(c.curated);
    EXPECT_EQ(c.developer.name, "示例工作室");
  };
  // The id goes in as 12.7, so the last argument gives 12 for it.
  record_table::expectAllKeys<MiniAppCard>(card, checkCard, {{"id", 12}});
  record_table::expectAllKeys<MiniAppDeveloper>(
      Json::parse(R"({"name": "示例工作室", "kind": "company", "verified": true, "official": true, "label": "官方"})"),
      [](const MiniAppDeveloper& d) {
        EXPECT_EQ(d.name, "示例工作室");
        EXPECT_EQ(d.kind, "company");
        EXPECT_TRUE(d.verified);
        EXPECT_TRUE(d.official);
        EXPECT_EQ(d.label, "官方");
      });

  // Works on a copy, because the plain card is needed again for the data item below. update() adds
  // the detail's keys at the top level, next to the card's.
  Json detail = card;
  detail.update(Json::parse(R"({"status": "suspended", "status_label": "已暂停", "available": true,
      "description": "查询附近公交", "screenshots": ["/media/shot.png"], "privacy_policy": "只在查询时使用位置",
      "data_declaration": [{"field": "位置", "purpose": "查询附近公交"}], "capabilities": ["storage", "location"],
      "request_domains": ["api.example.com"],
      "version": {"id": 3, "version": "1.2.0", "build": 12, "sha256": "00", "size": 20480, "released_at": "2025-01-02T03:04:05Z"},
      "link": "corvane://mini/kv0123456789abcdef", "me": {"starred": true, "profile_granted": true, "tester": true}})"));
  // Besides the cut id, the version is listed again: without its id and size, and with released_at
  // carrying milliseconds.
  record_table::expectAllKeys<MiniAppDetail>(
      detail,
      [&](const MiniAppDetail& d) {
        checkCard(d.card);
        EXPECT_EQ(d.status, "suspended");
        EXPECT_EQ(d.statusLabel, "已暂停");
        EXPECT_TRUE(d.available);
        EXPECT_EQ(d.description, "查询附近公交");
        EXPECT_EQ(d.privacyPolicy, "只在查询时使用位置");
        // Stops the callback before [0] is read from a list that might be empty.
        ASSERT_EQ(d.dataDeclaration.size(), 1u);
        EXPECT_EQ(d.dataDeclaration[0].purpose, "查询附近公交");
        EXPECT_EQ(d.capabilities, (std::vector<std::string>{"storage", "location"}));
        EXPECT_EQ(d.requestDomains, std::vector<std::string>{"api.example.com"});
        // Must come before the -> below, since reading through an empty optional is undefined.
        ASSERT_TRUE(d.version.has_value());
        EXPECT_EQ(d.version->build, 12);
        EXPECT_EQ(d.link, "corvane://mini/kv0123456789abcdef");
        EXPECT_TRUE(d.me.starred);
        EXPECT_TRUE(d.me.profileGranted);
      },
      {{"id", 12},
       {"version", Json::parse(R"({"version": "1.2.0", "build": 12, "sha256": "00", "released_at": "2025-01-02T03:04:05.000Z"})")}});
  // The build goes in as 12.9 and is expected as 12; the time gains .000 before its Z.
  record_table::expectAllKeys<MiniAppVersionInfo>(
      Json::parse(R"({"id": 3, "version": "1.2.0", "build": 12.9, "sha256": "9f86d081884c7d65", "size": 20480,
                      "released_at": "2025-01-02T03:04:05Z"})"),
      [](const MiniAppVersionInfo& v) {
        EXPECT_EQ(v.version, "1.2.0");
        EXPECT_EQ(v.build, 12);
        EXPECT_EQ(v.sha256, "9f86d081884c7d65");
        // Compares parsed times, not text, so the added milliseconds make no difference.
        EXPECT_EQ(v.releasedAt, iso_time::parse("2025-01-02T03:04:05Z"));
      },
      {{"build", 12}, {"released_at", "2025-01-02T03:04:05.000Z"}});
  record_table::expectAllKeys<MiniAppDataUse>(Json::parse(R"({"field": "位置", "purpose": "查询附近公交"})"),
                                              [](const MiniAppDataUse& u) {
                                                EXPECT_EQ(u.field, "位置");
                                                EXPECT_EQ(u.purpose, "查询附近公交");
                                              });
  record_table::expectAllKeys<MiniAppMe>(Json::parse(R"({"starred": true, "profile_granted": true, "tester": true})"),
                                         [](const MiniAppMe& m) {
                                           EXPECT_TRUE(m.starred);
                                           EXPECT_TRUE(m.profileGranted);
                                         });

  // Starts from the plain card again, so none of the detail's keys are in it.
  Json item = card;
  item.update(Json::parse(R"({"status": "suspended", "status_label": "已暂停", "grants": ["profile"],
      "usage": {"keys": 4, "bytes": 2048}, "last_opened_at": "2025-03-07T09:00:00"})"));
  record_table::expectAllKeys<MiniAppDataItem>(
      item,
      [&](const MiniAppDataItem& i) {
        checkCard(i.card);
        EXPECT_EQ(i.status, "suspended");
        EXPECT_EQ(i.statusLabel, "已暂停");
        EXPECT_EQ(i.grants, std::vector<std::string>{"profile"});
        EXPECT_EQ(i.usage.storedKeys, 4);
      },
      {{"id", 12}});
  // bytes is cut from 2048.9 to 2048, the same rule as for ids and builds.
  record_table::expectAllKeys<MiniAppUsage>(Json::parse(R"({"keys": 4, "bytes": 2048.9, "max_bytes": 10485760})"),
                                            [](const MiniAppUsage& u) {
                                              EXPECT_EQ(u.storedKeys, 4);
                                              EXPECT_EQ(u.bytes, 2048);
                                            },
                                            {{"bytes", 2048}});
  record_table::expectAllKeys<MiniAppCategory>(Json::parse(R"({"key": "tools", "label": "工具"})"),
                                               [](const MiniAppCategory& c) {
                                                 EXPECT_EQ(c.key, "tools");
                                                 EXPECT_EQ(c.label, "工具");
                                               });
  // The one item has just an appid, which is enough because the card's other keys have defaults.
  record_table::expectAllKeys<MiniAppCatalog>(
      Json::parse(R"({"items": [{"appid": "kv0123456789abcdef"}], "total": 1, "next_cursor": 0,
                      "categories": [{"key": "tools", "label": "工具"}], "sort_rule": "按最近更新排序"})"),
      [](const MiniAppCatalog& c) {
        ASSERT_EQ(c.items.size(), 1u);
        EXPECT_EQ(c.items[0].appid, "kv0123456789abcdef");
        ASSERT_EQ(c.categories.size(), 1u);
        EXPECT_EQ(c.categories[0].label, "工具");
        EXPECT_EQ(c.sortRule, "按最近更新排序");
      });
  // Each list holds different appids, and starred has two entries against one in the others, so a
  // parser that mixed up the lists would be caught.
  record_table::expectAllKeys<MiniAppMine>(
      Json::parse(R"({"frequent": [{"appid": "kv0000000000000001"}], "recent": [{"appid": "kv0000000000000002"}],
                      "starred": [{"appid": "kv0000000000000003"}, {"appid": "kv0000000000000004"}]})"),
      [](const MiniAppMine& m) {
        ASSERT_EQ(m.frequent.size(), 1u);
        EXPECT_EQ(m.frequent[0].appid, "kv0000000000000001");
        ASSERT_EQ(m.recent.size(), 1u);
        EXPECT_EQ(m.recent[0].appid, "kv0000000000000002");
        EXPECT_EQ(m.starred.size(), 2u);
      });
}

// Gives the ticket the reply and reply time that the earlier test left out, so both are checked
// with real values.
TEST(ServiceRecords, EveryKeyPresent) {
  record_table::expectAllKeys<Ticket>(
      Json::parse(R"({"id": 1, "content": "订单一直没人接", "contact": "13800138000", "status": "replied",
                      "reply": "已为你加急", "created_at": "2025-03-07T09:00:00", "replied_at": "2025-03-07T09:10:00"})"),
      [](const Ticket& t) {
        EXPECT_EQ(t.content, "订单一直没人接");
        EXPECT_EQ(t.status, "replied");
        EXPECT_EQ(t.reply, "已为你加急");
        // The time is compared as the text that was sent, with no zone or milliseconds added,
        // unlike a version's released_at.
        EXPECT_EQ(t.createdAt, "2025-03-07T09:00:00");
        EXPECT_EQ(t.repliedAt, "2025-03-07T09:10:00");
      });
  // An announcement has three keys here, and none needs a changed form, so no further argument is
  // passed.
  record_table::expectAllKeys<PlatformAnnouncement>(
      Json::parse(R"({"id": 1, "title": "春节配送安排", "content": "春节期间部分商家休息,请留意店铺公告。"})"),
      [](const PlatformAnnouncement& a) {
        EXPECT_EQ(a.id, 1);
        EXPECT_EQ(a.title, "春节配送安排");
        EXPECT_EQ(a.content, "春节期间部分商家休息,请留意店铺公告。");
      });
}

}  // namespace
