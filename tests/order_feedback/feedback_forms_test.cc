// The review and food-safety forms as values: what they send, their limits and refusals,
// and what the complaint card and the review card show.
#include <gtest/gtest.h>

#include <functional>

#include "app/orders/feedback_forms.h"
#include "feedback_fixture.h"

namespace {

using feedback_forms::FoodSafetyForm;
using feedback_forms::FoodSafetyTone;
using feedback_forms::ReviewFormState;

class ReviewWire : public FeedbackTest {};

// Each form goes to the fake platform; the request body is compared whole.
TEST_F(ReviewWire, WhatTheFormSends) {
  // The two flags go to the form's constructor, fill plays the user's edits, and body is compared
  // as exact text, so key order counts and so does a missing key as against a null one.
  struct Case {
    const char* name;
    bool rider, merchant;
    std::function<void(ReviewFormState&)> fill;
    const char* body;
  };
  const std::vector<Case> cases = {
      {"defaults", true, true, [](ReviewFormState&) {},
       R"({"merchant_rating":5,"rider_rating":5,"comment":"","image_urls":[],"tags":[],"rider_tags":[],"is_anonymous":false})"},
      {"errand: the shop still rated 5", true, false, [](ReviewFormState& f) { f.rateMerchant(2); },
       R"({"merchant_rating":5,"rider_rating":5,"comment":"","image_urls":[],"tags":[],"rider_tags":[],"is_anonymous":false})"},
      {"no rider: no rider rating, no rider tags", false, true,
       [](ReviewFormState& f) {
         // Both edits are made on a form without a rider section. The body must then lack
         // rider_rating altogether, while rider_tags stays as an empty list.
         f.rateRider(1);
         f.toggleRiderTag("送得慢");
       },
       R"({"merchant_rating":5,"comment":"","image_urls":[],"tags":[],"rider_tags":[],"is_anonymous":false})"},
      {"errand without rider", false, false, [](ReviewFormState&) {},
       R"({"merchant_rating":5,"comment":"","image_urls":[],"tags":[],"rider_tags":[],"is_anonymous":false})"},
      {"everything, tags in the order chosen", true, true,
       [](ReviewFormState& f) {
         f.rateMerchant(4);
         f.rateRider(2);
         f.rateRider(0);  // no such star: kept at 2
         // Spaces and the newline are trimmed from both ends on sending; the comma inside the text
         // stays.
         f.comment = "  好吃,就是有点咸 \n";
         f.photos = {"/media/v1/files/a", "/media/v1/files/b"};
         f.toggleMerchantTag("分量足");
         f.toggleMerchantTag("味道好");
         f.toggleRiderTag("送得慢");
         f.anonymous = true;
       },
       R"({"merchant_rating":4,"rider_rating":2,"comment":"好吃,就是有点咸","image_urls":["/media/v1/files/a","/media/v1/files/b"],"tags":["分量足","味道好"],"rider_tags":["送得慢"],"is_anonymous":true})"},
  };
  for (const auto& c : cases) {
    ReviewFormState form(c.rider, c.merchant);
    c.fill(form);
    // A fresh order for each case gives each its own review path, so lastBody can't pick up the
    // request of an earlier case.
    const std::string no = addOrder("completed");
    const models::Review r = run(api.submitReview(no, form.wire()));
    EXPECT_EQ(lastBody("POST", "/orders/" + no + "/review"), c.body) << c.name;
    // The reply is checked against the wire value, not against what fill asked for: in the errand
    // case rateMerchant(2) is called, yet 5 is sent and must come back.
    EXPECT_EQ(r.merchantRating, form.wire().merchantRating) << c.name;
  }
}

TEST_F(ReviewWire, ShownSectionsFollowTheOrder) {
  struct Case {
    nlohmann::json extra;
    bool rider, merchant;
  };
  // The rider section depends on rider_id being present, and the shop section is hidden for both
  // errand kinds. The third row has both conditions at once, which shows that they are judged
  // separately.
  for (const Case& c : std::vector<Case>{{{{"rider_id", 7}}, true, true},
                                         {nlohmann::json::object(), false, true},
                                         {{{"order_kind", "errand"}, {"rider_id", 7}}, true, false},
                                         {{{"order_kind", "errand_buy"}}, false, false}}) {
    // The order is fetched through the client, so the form is built from a parsed reply and not
    // from the model's own JSON.
    const models::Order o = run(api.getOrder(addOrder("completed", c.extra)));
    const ReviewFormState f = ReviewFormState::of(o);
    EXPECT_EQ(f.riderShown(), c.rider) << c.extra.dump();
    EXPECT_EQ(f.merchantShown(), c.merchant) << c.extra.dump();
  }
}

TEST(ReviewRules, DeliveryQuestion) {
  struct Case {
    int merchant;
    std::vector<std::string> shopTags, riderTags;
    bool asks;
  };
  // Each of the last three rows changes one thing in the first: 4 stars instead of 3, a shop tag
  // added, or the rider tag dropped. Any one of these is enough to stop the question.
  for (const Case& c : std::vector<Case>{{3, {}, {"送得慢"}, true},
                                         {1, {}, {"态度不好", "餐洒了"}, true},
                                         {4, {}, {"送得慢"}, false},
                                         {3, {"出餐慢"}, {"送得慢"}, false},
                                         {3, {}, {}, false}}) {
    ReviewFormState f(true, true);
    f.rateMerchant(c.merchant);
    for (const auto& t : c.shopTags) f.toggleMerchantTag(t);
    for (const auto& t : c.riderTags) f.toggleRiderTag(t);
    EXPECT_EQ(f.asksDeliveryQuestion(), c.asks) << c.merchant << " stars, " << c.shopTags.size() << " shop tags";
  }
}

TEST(ReviewRules, TagLimits) {
  ReviewFormState f(true, true);
  // The toggle returns whether the selection changed, so these four calls fill the shop's limit of
  // four.
  for (const char* t : {"味道好", "分量足", "包装好", "配送快"}) EXPECT_TRUE(f.toggleMerchantTag(t));
  EXPECT_FALSE(f.toggleMerchantTag("回头客"));  // a fifth: nothing changes
  EXPECT_FALSE(f.hasMerchantTag("回头客"));
  EXPECT_TRUE(f.toggleMerchantTag("分量足"));  // deselected
  // The deselection above freed a place, so the tag refused before is now accepted. It joins at
  // the end and the others keep their order.
  EXPECT_TRUE(f.toggleMerchantTag("回头客"));
  EXPECT_EQ(f.merchantTags(), (std::vector<std::string>{"味道好", "包装好", "配送快", "回头客"}));
  // Rider tags have their own limit of three, counted apart from the four shop tags already
  // chosen.
  for (const char* t : {"送得快", "服务周到", "送得慢"}) EXPECT_TRUE(f.toggleRiderTag(t));
  EXPECT_FALSE(f.toggleRiderTag("餐洒了"));
  EXPECT_EQ(f.riderTags().size(), 3u);
}

TEST(ReviewRules, PhotosAndStars) {
  ReviewFormState f(false, true);
  // Three photos fill the form and hide the add button; removing one brings it back.
  f.photos = {"a", "b", "c"};
  EXPECT_FALSE(f.showsAddPhoto());
  f.removePhoto(1);
  f.removePhoto(9);  // none there
  EXPECT_EQ(f.photos, (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(f.showsAddPhoto());
  // Hollow stars pad the text up to five. A rating above five isn't cut: 7 gives seven filled
  // stars and no hollow ones.
  const std::vector<std::pair<int64_t, std::string>> stars = {
      {4, "★★★★☆"}, {1, "★☆☆☆☆"}, {5, "★★★★★"}, {0, "☆☆☆☆☆"}, {7, "★★★★★★★"}};
  for (const auto& [n, text] : stars) EXPECT_EQ(feedback_forms::starText(n), text) << n;
}

TEST(FoodSafetyRules, Refusals) {
  FoodSafetyForm f;
  // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
  EXPECT_STREQ(f.kindWire(), "foreign_object");
  struct Case {
    const char* text;
    size_t food, medical;
    std::optional<std::string> refusal;
  };
  const std::string tooShort = "请描述具体情况(至少 4 个字)", noPhoto = "食安投诉必须上传问题食品照片";
  // Length is counted in characters after trimming: "有异物" is 3 and refused, although it takes 9
  // bytes in UTF-8, while "有根头发" is 4 and passes. Medical papers don't stand in for a food photo,
  // and the last row, which fails both rules, shows that the text is checked first.
  for (const Case& c : std::vector<Case>{{"", 1, 0, tooShort},
                                         {"  有异物 \n", 1, 0, tooShort},
                                         {" 有根头发 ", 1, 0, std::nullopt},
                                         {"有根头发", 0, 2, noPhoto},
                                         {"ab", 0, 0, tooShort}}) {
    // One form serves all the rows, so each row must overwrite all three fields or the previous
    // one's values would leak in.
    f.description = c.text;
    f.foodPhotos.assign(c.food, "/f");
    f.medicalDocs.assign(c.medical, "/m");
    EXPECT_EQ(f.refusal(), c.refusal) << c.text;
  }
  // The last row left no medical papers, so six food photos hide only their own button; the two
  // lists are counted separately.
  f.foodPhotos.assign(6, "/f");
  EXPECT_FALSE(f.showsFoodButton());
  EXPECT_TRUE(f.showsMedicalButton());
  f.medicalDocs.assign(6, "/m");
  EXPECT_FALSE(f.showsMedicalButton());
}

TEST(FoodSafetyRules, CardTable) {
  struct Case {
    const char* report;
    FoodSafetyTone tone;
    const char* title;
    std::optional<std::string> note;
    bool openSentence;
  };
  // The note comes from the last action: "核实成立" wins over "已受理", and an empty last note gives none
  // instead of falling back to the earlier one. The open sentence needs the open tone as well as
  // no note, so the dismissed row has neither. A status or actions value of the wrong type reads
  // as if it were absent.
  const std::vector<Case> cases = {
      {R"({})", FoodSafetyTone::open, "食品安全投诉 · 平台受理中", std::nullopt, true},
      {R"({"status":"open","actions":[]})", FoodSafetyTone::open, "食品安全投诉 · 平台受理中", std::nullopt, true},
      {R"({"status":"reviewing","actions":[{"note":"已派专员"}]})", FoodSafetyTone::open, "食品安全投诉 · 平台受理中",
       "已派专员", false},
      {R"({"status":"confirmed","actions":[{"note":"已受理"},{"note":"核实成立"}]})", FoodSafetyTone::confirmed,
       "食品安全投诉 · 投诉成立,平台已处理", "核实成立", false},
      {R"({"status":"dismissed","actions":[{"note":"已受理"},{"note":""}]})", FoodSafetyTone::dismissed,
       "食品安全投诉 · 调查后未认定", std::nullopt, false},
      {R"({"status":7,"actions":"none"})", FoodSafetyTone::open, "食品安全投诉 · 平台受理中", std::nullopt, true},
  };
  for (const auto& c : cases) {
    const auto card = feedback_forms::foodSafetyCard(nlohmann::ordered_json::parse(c.report));
    EXPECT_EQ(card.tone, c.tone) << c.report;
    EXPECT_EQ(card.title, c.title) << c.report;
    EXPECT_EQ(card.note, c.note) << c.report;
    EXPECT_EQ(card.openSentence, c.openSentence) << c.report;
  }
}

}  // namespace
