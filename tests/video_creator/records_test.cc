// The creator's record of an upload: defaults, tags, appeal targets and summaries.
#include <gtest/gtest.h>

#include "app/video/creator/creator_models.h"

namespace {

using video::CreatorTag;
using video::CreatorTone;
using video::CreatorVideo;
using video::Json;

// Json::parse throws on malformed text, so a typo in a table row fails the test instead of reading
// as an empty reply.
CreatorVideo of(const char* text) { return CreatorVideo::fromJson(Json::parse(text)); }

// A reply with no keys must still give a record the pages can show: a draft, public, with comments
// and danmaku allowed and a placeholder title.
TEST(CreatorVideoTest, DefaultsOfAnEmptyReply) {
  const CreatorVideo v = of("{}");
  EXPECT_EQ(v.status(), "draft");
  EXPECT_FALSE(v.isLive());
  EXPECT_FALSE(v.contentLocked());
  EXPECT_EQ(creator_models::creatorTags(v), (std::vector<CreatorTag>{{"草稿", CreatorTone::neutral, ""}}));
  EXPECT_EQ(v.displayTitle(), "未命名稿件");
  EXPECT_EQ(v.copyright(), "original");
  EXPECT_EQ(v.visibility(), "public");
  EXPECT_TRUE(v.allowComments());
  EXPECT_TRUE(v.allowDanmaku());
  EXPECT_FALSE(v.shopId());
  // Tests for no value, not for the value false: an undeclared collaboration is distinct from one
  // declared as false, which FieldsReadLeniently covers.
  EXPECT_FALSE(v.shopCollab());
  EXPECT_FALSE(v.pending());
  EXPECT_TRUE(v.parts().empty());
  EXPECT_TRUE(v.decisions().empty());
  // Not a map at all reads as the empty one.
  EXPECT_EQ(CreatorVideo::fromJson(Json::array()).status(), "draft");
}

TEST(CreatorVideoTest, FieldsReadLeniently) {
  // Each row carries its own checks as a function, because the rows look at different fields.
  struct Case {
    const char* json;
    std::function<void(const CreatorVideo&)> check;
  };
  // The common rule is that a value of the wrong type does not throw: it is converted where that
  // makes sense, and otherwise reads as if the key were absent.
  const Case cases[] = {
      {R"({"title": "  "})", [](const CreatorVideo& v) { EXPECT_EQ(v.displayTitle(), "未命名稿件"); }},
      {R"({"title": " 标题 "})", [](const CreatorVideo& v) { EXPECT_EQ(v.displayTitle(), " 标题 "); }},
      {R"({"allow_comments": null, "allow_danmaku": 0})", [](const CreatorVideo& v) {
         // Neither null nor 0 switches these off; the next row shows that a real false does.
         EXPECT_TRUE(v.allowComments());
         EXPECT_TRUE(v.allowDanmaku());
       }},
      {R"({"allow_comments": false, "allow_danmaku": false})", [](const CreatorVideo& v) {
         EXPECT_FALSE(v.allowComments());
         EXPECT_FALSE(v.allowDanmaku());
       }},
      {R"({"status": 3, "visibility": 1, "copyright": "REPOST"})", [](const CreatorVideo& v) {
         EXPECT_EQ(v.status(), "draft");
         EXPECT_EQ(v.visibility(), "public");
         // The match is exact: "REPOST" in capitals is not taken for a repost and falls back to
         // the default.
         EXPECT_EQ(v.copyright(), "original");
       }},
      {R"({"shop_id": "12", "cover_media_id": 7.9, "shop_collab": "yes", "shop": [1]})", [](const CreatorVideo& v) {
         // Ids are read from digits in a string as well, and a fraction is cut off, not rounded:
         // 7.9 gives 7.
         EXPECT_EQ(v.shopId(), 12);
         EXPECT_EQ(v.coverMediaId(), 7);
         EXPECT_FALSE(v.shopCollab());
         EXPECT_FALSE(v.shop());
       }},
      {R"({"shop_id": null, "shop_collab": false})", [](const CreatorVideo& v) {
         EXPECT_FALSE(v.shopId());
         // Compared with false, since the optional now holds a value; EXPECT_FALSE would test only
         // whether there is one.
         EXPECT_EQ(v.shopCollab(), false);
       }},
      {R"({"created_at": "bad", "submitted_at": "2025-03-05T01:07:00Z", "description": 5})", [](const CreatorVideo& v) {
         EXPECT_FALSE(v.createdAt());
         EXPECT_TRUE(v.submittedAt());
         // Free text takes a number as its digits, unlike the status above, where 3 falls back to
         // "draft".
         EXPECT_EQ(v.description(), "5");
       }},
      {R"({"parts": [{"id": 3, "title": "a"}, {"id": 4, "live": false}], "version_part_ids": [4, "3", "x"]})",
       [](const CreatorVideo& v) {
         ASSERT_EQ(v.parts().size(), 2u);
         EXPECT_EQ(v.partById(4)->title, "");
         EXPECT_FALSE(v.partById(4)->live);
         // An unknown id gives a null pointer, so callers must check before reading through it.
         EXPECT_EQ(v.partById(9), nullptr);
         // An entry that is no number becomes 0 and is kept, so the list keeps its length and
         // order.
         EXPECT_EQ(v.versionPartIds(), (std::vector<int64_t>{4, 3, 0}));
       }},
      {R"({"pending": "x", "decisions": {"id": 1}})", [](const CreatorVideo& v) {
         EXPECT_FALSE(v.pending());
         EXPECT_TRUE(v.decisions().empty());
       }},
      {R"({"pending": {"parts": 1, "fields": []}, "decisions": [5, {"can_appeal": "true", "appeal_state": 2}]})",
       [](const CreatorVideo& v) {
         ASSERT_TRUE(v.pending());
         // The parts of a change are optional: no value means they are untouched, which differs
         // from an empty list. A number in their place reads as untouched.
         EXPECT_FALSE(v.pending()->parts);
         EXPECT_TRUE(v.pending()->fields.empty());
         // The 5 is not dropped but read as a decision with defaults, so the real map sits at
         // index 1.
         ASSERT_EQ(v.decisions().size(), 2u);
         // Only a JSON boolean grants an appeal; the string "true" does not.
         EXPECT_FALSE(v.decisions()[1].canAppeal);
         EXPECT_FALSE(v.decisions()[1].appealState);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    c.check(of(c.json));
  }
}

TEST(CreatorVideoTest, LiveAndLocked) {
  struct Case {
    const char* json;
    bool live, locked;
  };
  // Live depends on the status alone: published or scheduled. Locked holds while processing, in
  // review or removed; on a live upload the state of the pending change decides instead. A
  // rejected upload is neither, so its content can be edited and submitted again.
  const Case cases[] = {
      {R"({"status": "published"})", true, false},
      {R"({"status": "scheduled"})", true, false},
      {R"({"status": "processing"})", false, true},
      {R"({"status": "reviewing"})", false, true},
      {R"({"status": "removed"})", false, true},
      {R"({"status": "rejected"})", false, false},
      {R"({"status": "published", "pending": {"state": "reviewing"}})", true, true},
      {R"({"status": "published", "pending": {"state": "processing"}})", true, true},
      {R"({"status": "published", "pending": {"state": "editing"}})", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(of(c.json).isLive(), c.live);
    EXPECT_EQ(of(c.json).contentLocked(), c.locked);
  }
}

TEST(CreatorVideoTest, AppealTarget) {
  struct Case {
    const char* json;
    // The id of the decision that can be appealed, or nullopt when there is none.
    std::optional<int64_t> target;
  };
  // Two things must agree: the upload is rejected or removed now, or its pending change is
  // rejected, and the last bad decision has can_appeal set to true. The two rows with decision 3
  // differ only in the pending state: "rejected" gives 3, "editing" gives none. An earlier
  // decision that allowed an appeal is not fallen back on.
  const Case cases[] = {
      // An appeal after the rejection does not hide it.
      {R"({"status": "rejected", "decisions": [{"id": 1, "action": "reject", "can_appeal": true}, {"id": 2, "action": "appeal"}]})", 1},
      // Only the last bad decision counts.
      {R"({"status": "rejected", "decisions": [{"id": 1, "action": "reject", "can_appeal": true}, {"id": 2, "action": "reject", "can_appeal": false}]})", std::nullopt},
      {R"({"status": "published", "decisions": [{"id": 1, "action": "reject", "can_appeal": true}]})", std::nullopt},
      {R"({"status": "published", "pending": {"state": "rejected"}, "decisions": [{"id": 3, "action": "reject_changes", "can_appeal": true}]})", 3},
      {R"({"status": "published", "pending": {"state": "editing"}, "decisions": [{"id": 3, "action": "reject_changes", "can_appeal": true}]})", std::nullopt},
      {R"({"status": "removed", "decisions": [{"id": 4, "action": "remove", "can_appeal": true}]})", 4},
      {R"({"status": "removed", "decisions": [{"id": 4, "action": "remove", "can_appeal": 1}]})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const CreatorVideo v = of(c.json);
    EXPECT_EQ(v.canAppeal(), c.target.has_value());
    // Only rows with a target read through it, as it is empty in the others.
    if (c.target) {
      EXPECT_EQ(v.appealTarget()->id, *c.target);
    }
  }
}

TEST(CreatorModelsTest, ReasonText) {
  struct Case {
    const char *label, *note, *code, *want;
  };
  // The label goes before the code, which is used when there is no label: an empty label with note
  // 备注 and code c1 gives c1:备注. A note that equals the label is not repeated, so 版权 twice gives 版权
  // once.
  const Case cases[] = {
      {"", "", "", ""},          {"", "备注", "", "备注"},       {"", "备注", "c1", "c1:备注"},
      {"版权", "版权", "c1", "版权"}, {"版权", "", "c1", "版权"},      {"版权", "片段", "c1", "版权:片段"},
  };
  for (const Case& c : cases) EXPECT_EQ(creator_models::reasonText(c.label, c.note, c.code), c.want) << c.want;
}

TEST(CreatorModelsTest, StatusTags) {
  struct Case {
    const char* json;
    std::vector<std::string> tags;  // text forms
    std::vector<CreatorTone> tones;
  };
  using enum CreatorTone;
  // The first tag is the upload's and the second its pending change's, with any detail in
  // brackets. Times are shown in UTC+8, so 01:07Z reads 09:07. An unknown status shows its label
  // or else its raw name, whereas an unknown pending state without a label adds no tag.
  const Case cases[] = {
      {R"({"status": "processing"})", {"转码中"}, {busy}},
      {R"({"status": "reviewing"})", {"审核中"}, {busy}},
      {R"({"status": "scheduled", "scheduled_at": "2026-03-05T01:07:00Z"})", {"定时发布(3月5日 09:07 公开)"}, {busy}},
      {R"({"status": "scheduled"})", {"定时发布"}, {busy}},
      {R"({"status": "published"})", {"已通过"}, {good}},
      {R"({"status": "rejected", "reject_label": "版权", "reject_note": "片段"})", {"未通过(版权:片段)"}, {bad}},
      {R"({"status": "failed", "fail_reason": "坏文件"})", {"转码失败(坏文件)"}, {bad}},
      {R"({"status": "removed", "reject_code": "old"})", {"已下架(old)"}, {bad}},
      {R"({"status": "frozen", "status_label": "冻结"})", {"冻结"}, {neutral}},
      {R"({"status": "frozen"})", {"frozen"}, {neutral}},
      {R"({"status": "published", "pending": {"state": "editing"}})", {"已通过", "改动未提交"}, {good, neutral}},
      {R"({"status": "published", "pending": {"state": "processing"}})", {"已通过", "改动转码中"}, {good, busy}},
      {R"({"status": "published", "pending": {"state": "reviewing"}})", {"已通过", "改动审核中"}, {good, busy}},
      {R"({"status": "published", "pending": {"state": "rejected", "reject_note": "太短"}})", {"已通过", "改动未通过(太短)"}, {good, bad}},
      {R"({"status": "published", "pending": {"state": "failed", "fail_reason": "x"}})", {"已通过", "改动转码失败(x)"}, {good, bad}},
      {R"({"status": "published", "pending": {"state": "odd", "state_label": "奇怪"}})", {"已通过", "奇怪"}, {good, neutral}},
      {R"({"status": "published", "pending": {"state": "odd"}})", {"已通过"}, {good}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::vector<std::string> texts;
    std::vector<CreatorTone> tones;
    for (const CreatorTag& t : creator_models::creatorTags(of(c.json))) {
      texts.push_back(t.toString());
      tones.push_back(t.tone);
    }
    EXPECT_EQ(texts, c.tags);
    EXPECT_EQ(tones, c.tones);
  }
}

TEST(CreatorModelsTest, TabsAndSummary) {
  EXPECT_TRUE(creator_models::inCreatorTab("all", "removed"));
  // "all" is still a list of known statuses: one outside it, such as "deleted", is left out.
  EXPECT_FALSE(creator_models::inCreatorTab("all", "deleted"));
  EXPECT_TRUE(creator_models::inCreatorTab("processing", "failed"));
  // This tab also takes drafts and failed uploads, while those in review are not part of it.
  EXPECT_TRUE(creator_models::inCreatorTab("processing", "draft"));
  EXPECT_FALSE(creator_models::inCreatorTab("processing", "reviewing"));
  EXPECT_TRUE(creator_models::inCreatorTab("published", "scheduled"));
  EXPECT_TRUE(creator_models::inCreatorTab("rejected", "rejected"));
  EXPECT_FALSE(creator_models::inCreatorTab("other", "draft"));

  const auto summary = [](const char* text) {
    // fromJson gives an optional, empty when the value is not a map, so the texts below must be
    // objects.
    return creator_models::pendingSummary(*video::PendingChange::fromJson(Json::parse(text)));
  };
  EXPECT_EQ(summary(R"({"fields": {}})"), "");
  // An empty list still counts as a change of the parts, because the key is there.
  EXPECT_EQ(summary(R"({"fields": {}, "parts": []})"), "改了:分 P");
  // A field without a known name, here mood, is listed by its key instead of being dropped; the
  // parts come last.
  EXPECT_EQ(summary(R"({"fields": {"title": "a", "mood": 1}, "parts": []})"), "改了:标题、mood、分 P");
  // A null or empty value counts too: the field was changed, even if only to clear it.
  EXPECT_EQ(summary(R"({"fields": {"cover_media_id": 1, "shop_collab": null, "source_url": ""}})"),
            "改了:封面、合作声明、转载来源");
}

TEST(PartDraftTest, ValueByNormalisedTitle) {
  // a and b differ only in spaces, at the ends and doubled inside; c has the title of b under
  // another id.
  const video::PartDraft a{1, " 第一  集 "}, b{1, "第一 集"}, c{2, "第一 集"};
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Equal drafts must hash alike, or an unordered container could hold both or miss one; the hash
  // therefore has to use the normalised title too.
  EXPECT_EQ(std::hash<video::PartDraft>()(a), std::hash<video::PartDraft>()(b));
  EXPECT_EQ(a.toJson().dump(), R"({"id":1,"title":"第一 集"})");
  // The text form keeps the doubled and the trailing space as typed, while the JSON sent carries
  // the normalised title.
  EXPECT_EQ(a.toString(), "P1: 第一  集 ");
}

}  // namespace
