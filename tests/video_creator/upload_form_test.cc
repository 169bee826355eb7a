// Upload form rules: normalising, the server form, the save body, the three-way merge
// and validation.
#include <gtest/gtest.h>

#include "app/video/creator/upload_form.h"
#include "shared/models/iso_time.h"

namespace {

using namespace std::chrono_literals;
using upload_form::Json;
using video::PartDraft;
using video::UploadForm;

// Lengths are meant in characters, not bytes: repeat("字", 80) is 80 code points in 240 bytes,
// which is what the limits are tested with. Zero gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::vector<std::string> tagsOf(int n, const std::string& prefix = "t") {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

const video::WallTime kNow = *iso_time::parse("2026-03-05T10:00:00+08:00");

// Runs of white space, the ideographic and the no-break space included, become one space, and the
// ends are trimmed. The length is in code points: an emoji takes four bytes in UTF-8 but counts as
// one.
TEST(UploadFormTest, NormalizeTitle) {
  EXPECT_EQ(upload_form::normalizeTitle("  周末\t露营  vlog "), "周末 露营 vlog");
  EXPECT_EQ(upload_form::normalizeTitle("\u3000第一集\u00a0\u3000上\n"), "第一集 上");
  EXPECT_EQ(upload_form::normalizeTitle(" \t\u3000"), "");
  EXPECT_EQ(upload_form::textLen("😀a中"), 3u);
}

TEST(UploadFormTest, SingleChecks) {
  struct Case {
    const char* what;
    std::optional<std::string> got, want;
  };
  // example.com/ has 12 characters, and 12 + 278 = 290. The eight of the scheme don't count.
  const std::string url = "https://example.com/" + repeat("a", 278);  // 290 after the scheme
  // Each limit is tried at its last good value and one step past it. Lengths are taken after
  // trimming or normalising. The draft flag excuses what is still blank, a title or a source link,
  // but a link that is filled in must be well formed even in a draft: lower-case http or https, no
  // space inside, 3 to 290 code points after the scheme. Both ends of the schedule's range are
  // allowed.
  const Case cases[] = {
      {"blank title, draft", upload_form::checkTitle(" \t ", false), std::nullopt},
      {"blank title, submit", upload_form::checkTitle(" \t ", true), "标题不能为空"},
      {"80", upload_form::checkTitle(repeat("字", 80), true), std::nullopt},
      {"81", upload_form::checkTitle(repeat("字", 81), true), "标题最多 80 字"},
      {"80 emoji", upload_form::checkTitle(repeat("😀", 80), true), std::nullopt},
      {"80 after normalising", upload_form::checkTitle("  " + repeat("字", 80) + "\t", true), std::nullopt},
      {"description 2000 trimmed", upload_form::checkDescription(" \n" + repeat("简", 2000) + "\u3000"), std::nullopt},
      {"description 2001", upload_form::checkDescription(repeat("简", 2001)), "简介最多 2000 字"},
      {"10 tags", upload_form::checkTags(tagsOf(10)), std::nullopt},
      {"11 tags", upload_form::checkTags(tagsOf(11)), "标签最多 10 个"},
      {"tag of 20", upload_form::checkTags({repeat("标", 20)}), std::nullopt},
      {"tag of 21", upload_form::checkTags({"a", repeat("标", 21)}), "每个标签最多 20 字"},
      {"original ignores source", upload_form::checkSource("original", "ftp://x", true), std::nullopt},
      {"repost empty, draft", upload_form::checkSource("repost", "  ", false), std::nullopt},
      {"repost empty, submit", upload_form::checkSource("repost", "  ", true), "转载要填写来源链接"},
      {"not http", upload_form::checkSource("repost", "ftp://example.com", false), "转载来源要填 http(s) 开头的链接"},
      {"upper-case scheme", upload_form::checkSource("repost", "HTTPS://example.com", false), "转载来源要填 http(s) 开头的链接"},
      {"too short", upload_form::checkSource("repost", "http://ab", false), "转载来源要填 http(s) 开头的链接"},
      {"ideographic space inside", upload_form::checkSource("repost", "http://a\u3000bc", false), "转载来源要填 http(s) 开头的链接"},
      {"trimmed", upload_form::checkSource("repost", " http://abc ", true), std::nullopt},
      {"290 code points", upload_form::checkSource("repost", url, true), std::nullopt},
      {"291 code points", upload_form::checkSource("repost", url + "a", true), "转载来源要填 http(s) 开头的链接"},
      {"290 emoji", upload_form::checkSource("repost", "http://" + repeat("😀", 290), true), std::nullopt},
      {"now + 5 min", upload_form::checkSchedule(kNow + 5min, kNow), std::nullopt},
      {"now + 30 days", upload_form::checkSchedule(kNow + 720h, kNow), std::nullopt},
      {"now + 4 min", upload_form::checkSchedule(kNow + 4min, kNow), "定时发布要设在 5 分钟之后、30 天之内"},
      {"30 days + 1 min", upload_form::checkSchedule(kNow + 720h + 1min, kNow), "定时发布要设在 5 分钟之后、30 天之内"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The two flags are whether this is a submit and whether the schedule counts. Errors come back as
// a map from field to message, so several fields can fail at once.
TEST(UploadFormTest, ValidateForm) {
  UploadForm base;
  base.scheduledAt = kNow + 1min;  // already too soon, but not the user's doing
  UploadForm form = base.copy();
  form.title = "标题";
  form.zone = "life";
  form.parts = {{1, "P1"}};
  EXPECT_TRUE(upload_form::validateForm(form, base, kNow, true, true).empty());

  UploadForm empty = base.copy();
  empty.shopId = 5;
  empty.copyright = "repost";
  const auto strict = upload_form::validateForm(empty, base, kNow, true, true);
  EXPECT_EQ(strict, (std::map<std::string, std::string>{{"title", "标题不能为空"},
                                                        {"zone", "请选择分区"},
                                                        {"source", "转载要填写来源链接"},
                                                        {"shop", "挂了店铺就要选「与商家有无合作」"},
                                                        {"parts", "至少要有 1 P"}}));
  EXPECT_TRUE(upload_form::validateForm(empty, base, kNow, false, true).empty());

  // Eleven parts fail even a draft; a changed schedule is checked, but not without the schedule.
  UploadForm many = base.copy();
  for (int i = 0; i < 11; ++i) many.parts.push_back({i, ""});
  // Two minutes is under the five required, and it differs from the base's one minute, which is
  // what brings the check into play.
  many.scheduledAt = kNow + 2min;
  EXPECT_EQ(upload_form::validateForm(many, base, kNow, false, true),
            (std::map<std::string, std::string>{{"parts", "一个视频最多 10 P"},
                                                {"schedule", "定时发布要设在 5 分钟之后、30 天之内"}}));
  EXPECT_EQ(upload_form::validateForm(many, base, kNow, false, false).count("schedule"), 0u);
}

TEST(UploadFormTest, TagInput) {
  EXPECT_EQ(upload_form::splitTagInput("#露营，＃vlog; \t"), (std::vector<std::string>{"露营", "vlog"}));
  EXPECT_EQ(upload_form::splitTagInput("a、b；c,,d\u3000e ##"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

  // Nine tags leave room for one: 新一 becomes the tenth and 新二 is refused. The list is returned
  // along with the message, so what fitted is kept.
  auto [message, list] = upload_form::addTags(tagsOf(9), "新一,新二");
  EXPECT_EQ(message, "标签最多 10 个");
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list.back(), "新一");

  // The repeated a is skipped without a message, the tag of 21 is refused, and b after it is still
  // added.
  auto [long_, kept] = upload_form::addTags({"a"}, "a " + repeat("长", 21) + " b");
  EXPECT_EQ(long_, "每个标签最多 20 字");
  EXPECT_EQ(kept, (std::vector<std::string>{"a", "b"}));
}

TEST(UploadFormTest, TitleFromFileName) {
  // Underscores turn into spaces and the last dot starts the extension, so my.trip keeps its dot.
  // A name of nothing but digits, or a UUID, suggests no title; one with letters before the digits
  // is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"VID_20250305_1207.mp4", "VID 20250305 1207"},
      {"20250305120700.mp4", ""},
      {"0f8fad5b-d9cb-469f-a165-70867728950E.MOV", ""},
      {"周末露营", "周末露营"},
      {"my.trip_day1.mkv", "my.trip day1"},
      {"  __a__ .mp4", "a"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(upload_form::titleFromFileName(name), want) << name;
  EXPECT_EQ(upload_form::titleFromFileName(repeat("长", 90) + ".mp4"), repeat("长", 80));
}

// A key present in the pending fields wins even when null: the title becomes empty, and the
// collaboration answer is unset though the online one is true. A key absent there, such as
// description, falls back to the online value.
TEST(UploadFormTest, FromCreatorPendingWins) {
  const auto v = video::CreatorVideo::fromJson(Json::parse(R"({
    "title": "线上标题", "description": "线上简介", "zone": "life", "tags": ["a"], "shop_id": 9,
    "shop": {"name": "小店"}, "shop_collab": true, "cover_media_id": 3, "visibility": "private",
    "scheduled_at": "2026-03-06T00:00:00Z",
    "parts": [{"id": 1, "title": "一"}, {"id": 2, "title": "二"}, {"id": 3, "title": "三"}],
    "version_part_ids": [2, 1, 8],
    "pending": {"state": "editing", "fields": {"title": null, "tags": ["x", 1], "shop_collab": null, "copyright": "repost"}}
  })"));
  const UploadForm f = UploadForm::fromCreator(v);
  EXPECT_EQ(f.title, "");
  EXPECT_EQ(f.description, "线上简介");
  EXPECT_EQ(f.tags, (std::vector<std::string>{"x", "1"}));
  EXPECT_FALSE(f.shopCollab);
  EXPECT_EQ(f.shopId, 9);
  EXPECT_EQ(f.shopName, "小店");
  EXPECT_EQ(f.copyright, "repost");
  EXPECT_EQ(f.visibility, "private");
  // version_part_ids gives both the choice and the order: part 3 isn't in it and drops out, and 8
  // matches no part and is skipped.
  EXPECT_EQ(f.parts, (std::vector<PartDraft>{{2, "二"}, {1, "一"}}));

  // The keys are compared as a list, so their order counts too. Without the schedule flag the key
  // is left out, not sent as null.
  Json fields = f.fields(true);
  std::vector<std::string> keys;
  for (const auto& [k, value] : fields.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "description", "zone", "tags", "copyright", "source_url",
                                            "visibility", "allow_danmaku", "allow_comments", "shop_id", "shop_collab",
                                            "scheduled_at", "cover_media_id", "parts"}));
  EXPECT_EQ(fields["scheduled_at"], "2026-03-06T00:00:00.000Z");
  EXPECT_FALSE(f.fields(false).contains("scheduled_at"));

  // Pending parts replace the online list and bring their own order. An id given as the string "4"
  // is read as 4 and a null title as empty.
  const auto pendingParts = video::CreatorVideo::fromJson(
      Json::parse(R"({"parts": [{"id": 1}], "pending": {"parts": [{"id": "4", "title": null}, {"id": 1, "title": "改"}]}})"));
  EXPECT_EQ(upload_form::effectiveParts(pendingParts), (std::vector<PartDraft>{{4, ""}, {1, "改"}}));
}

TEST(UploadFormTest, FormDiff) {
  UploadForm base;
  base.tags = {"a"};
  EXPECT_TRUE(upload_form::formDiff(base, base.copy(), true).empty());
  UploadForm edited = base.copy();
  edited.title = " 新\t标题 ";
  edited.shopId = 7;
  // The diff holds normalised values, ready for the save body, and leaves out fields equal to the
  // base's.
  const Json diff = upload_form::formDiff(base, edited, true);
  // The cooperation answer did not change (none both times) but travels with the shop.
  EXPECT_EQ(diff.dump(), R"({"title":"新 标题","shop_id":7,"shop_collab":null})");
  // Objects compare without regard to key order; arrays compare in order.
  EXPECT_TRUE(upload_form::_same(Json::parse(R"({"a": [1, {"b": 2, "c": 3}]})"), Json::parse(R"({"a": [1, {"c": 3, "b": 2}]})")));
  EXPECT_FALSE(upload_form::_same(Json::parse("[1, 2]"), Json::parse("[2, 1]")));
}

// base is what the edits started from, mine the edited form and theirs the new server copy. A
// field that differs between base and mine stays mine; one left alone follows theirs.
TEST(UploadFormTest, RebaseForm) {
  UploadForm base;
  base.title = "旧标题";
  base.description = "旧简介";
  base.parts = {{1, "一"}, {2, "二"}, {3, "三"}};
  UploadForm theirs = base.copy();
  theirs.title = "服务器标题";
  theirs.description = "服务器简介";
  theirs.parts = {{3, "三!"}, {1, "一!"}, {2, "二!"}, {4, "四"}};

  UploadForm mine = base.copy();
  mine.title = "我的标题";
  mine.parts = {{1, "我的一"}, {2, "二"}, {3, "三"}};
  const UploadForm r = upload_form::rebaseForm(base, mine, theirs);
  EXPECT_EQ(r.title, "我的标题");             // changed on both sides: mine
  EXPECT_EQ(r.description, "服务器简介");     // untouched: theirs
  // Ids unchanged by the user: theirs' order, my changed title kept, the others retitled, the new one appended.
  EXPECT_EQ(r.parts, (std::vector<PartDraft>{{3, "三!"}, {1, "我的一"}, {2, "二!"}, {4, "四"}}));

  // A part deleted on the server disappears; the user's own order stays when they reordered.
  UploadForm reordered = base.copy();
  // The user swapped 1 and 2; the server dropped 2 and added 5. What is left of the user's order
  // is 1, 3, and 5 goes to the end.
  reordered.parts = {{2, "二"}, {1, "一"}, {3, "三"}};
  UploadForm gone = theirs.copy();
  gone.parts = {{1, "一"}, {3, "三"}, {5, "五"}};
  EXPECT_EQ(upload_form::rebaseForm(base, reordered, gone).parts, (std::vector<PartDraft>{{1, "一"}, {3, "三"}, {5, "五"}}));
  // mergeParts has no base to compare with: it keeps the order and titles of its first list, so 二
  // isn't retitled 二!, and appends 4.
  EXPECT_EQ(upload_form::mergeParts(reordered.parts, theirs.parts),
            (std::vector<PartDraft>{{2, "二"}, {1, "一"}, {3, "三"}, {4, "四"}}));

  // The shop moves as one answer; the schedule follows who changed it.
  UploadForm shopBase = base.copy();
  shopBase.shopId = 1;
  shopBase.shopName = "甲";
  UploadForm shopTheirs = shopBase.copy();
  shopTheirs.shopId = 2;
  shopTheirs.shopName = "乙";
  shopTheirs.shopCollab = true;
  shopTheirs.scheduledAt = kNow;
  UploadForm shopMine = shopBase.copy();
  // The answer alone is changed here, yet id and name stay the user's too. Merged field by field,
  // this false would land on shop 2, which it was not given for.
  shopMine.shopCollab = false;
  const UploadForm s = upload_form::rebaseForm(shopBase, shopMine, shopTheirs);
  EXPECT_EQ(s.shopId, 1);
  EXPECT_EQ(s.shopName, "甲");
  EXPECT_EQ(s.shopCollab, false);
  EXPECT_EQ(s.scheduledAt, kNow);
  const UploadForm untouched = upload_form::rebaseForm(shopBase, shopBase.copy(), shopTheirs);
  EXPECT_EQ(untouched.shopId, 2);
  EXPECT_EQ(untouched.shopName, "乙");
  EXPECT_EQ(untouched.shopCollab, true);
}

}  // namespace
