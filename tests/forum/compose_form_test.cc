// The composer's draft rules in their order, the poll rules, the getters, and the mention
// query and suggestion helpers in UTF-16 units.
#include <gtest/gtest.h>

#include "app/forum/compose_form.h"

using namespace forum;

namespace {

// Appends whole pieces, so a multi-byte character is never cut; the count is in pieces, not bytes.
std::string repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The default of 1440 minutes lies inside the allowed 5 to 10080, so a case about options cannot
// fail on the duration.
ComposePoll pollOf(std::vector<std::string> options, int64_t minutes = 1440) {
  ComposePoll p;
  p.options = std::move(options);
  p.minutes = minutes;
  return p;
}

// Rows with two faults fix the order: too long is reported before equal, and equal before a bad
// duration. The emoji rows fix the unit: 25 of them pass the limit of 25 although they are 50
// UTF-16 units and 100 bytes.
TEST(ComposeForm, PollRulesInOrder) {
  using O = std::optional<std::string>;
  struct Case {
    const char* name;
    ComposePoll poll;
    O error;
  } cases[] = {
      {"a new poll", ComposePoll{}, "投票至少要 2 项"},
      {"one filled", pollOf({"", "  ", "x"}), "投票至少要 2 项"},
      {"five", pollOf({"a", "b", "c", "d", "e"}), "投票最多 4 项"},
      {"equal after trimming", pollOf({"a", " a "}), "有两项写得一样"},
      {"25 astral emoji", pollOf({repeat("😀", 25), "b"}), std::nullopt},
      {"26 astral emoji", pollOf({repeat("😀", 26), "b"}), "每一项最多 25 字"},
      {"too long comes before equal", pollOf({repeat("字", 26), repeat("字", 26)}), "每一项最多 25 字"},
      {"5 minutes", pollOf({"a", "b"}, 5), std::nullopt},
      {"4 minutes", pollOf({"a", "b"}, 4), "投票最短 5 分钟"},
      {"10080 minutes", pollOf({"a", "b"}, 10080), std::nullopt},
      {"10081 minutes", pollOf({"a", "b"}, 10081), "投票最长 7 天"},
      {"equal before minutes", pollOf({"a", "a"}, 1), "有两项写得一样"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.poll.error(), c.error) << c.name;
  // Options are trimmed and blank ones dropped, with the order of the rest kept.
  EXPECT_EQ(pollOf({" x ", "", "y\n"}).filled(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(ComposePoll{}.minutes, 1440);
}

// As with polls, rows with two faults show which message wins: too many images before one still
// uploading, and uploading before failed.
TEST(ComposeForm, DraftRulesInOrder) {
  // The two fields give three states: a url means uploaded, neither means still uploading, and an
  // error text means failed.
  const ComposeImage up{"/u/1.jpg", ""}, uploading{"", ""}, failed{"", "网络不好"};
  const auto draft = [](std::string text, std::vector<ComposeImage> images = {}, std::optional<Json> card = {},
                        std::optional<ComposePoll> poll = {}) {
    ComposeDraft d;
    d.text = std::move(text);
    d.images = std::move(images);
    d.card = std::move(card);
    d.poll = std::move(poll);
    return d;
  };
  using O = std::optional<std::string>;
  const Json card = {{"type", "video"}, {"id", "sv1"}};
  struct Case {
    const char* name;
    ComposeDraft d;
    O error;
  } cases[] = {
      {"nothing", draft(""), "写点什么吧"},
      {"white space only", draft(" \n\t"), "写点什么吧"},
      {"text", draft("你好"), std::nullopt},
      {"only a card", draft("", {}, card), std::nullopt},
      {"only an uploaded image", draft("", {up}), std::nullopt},
      {"only a poll of two", draft("", {}, {}, pollOf({"甜", "咸"})), std::nullopt},
      {"five images", draft("x", {up, up, up, up, up}), "最多 4 张图"},
      {"five images, one uploading", draft("x", {up, up, up, up, uploading}), "最多 4 张图"},
      {"failed and uploading", draft("x", {failed, uploading}), "图片还在上传"},
      {"failed", draft("x", {up, failed}), "有图片没传上去,删掉再发"},
      {"a bad poll", draft("x", {}, {}, ComposePoll{}), "投票至少要 2 项"},
      {"503 code points", draft(repeat("😀", 503)), "最多 500 字,已经写了 503 字"},
      {"500 with white space around", draft("  " + repeat("字", 500) + "\n"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.d.error(), c.error) << c.name;
    // Sending is allowed exactly when there is no error, so the button and the message cannot
    // disagree.
    EXPECT_EQ(c.d.canSend(), !c.error) << c.name;
  }
  // 500 - 503 = -3: the count goes below zero and is not held at 0.
  EXPECT_EQ(draft(repeat("😀", 503)).remaining(), -3);
  EXPECT_EQ(draft("  ab  ").length(), 2u);
  EXPECT_EQ(draft("  ab  ").remaining(), 498);
  EXPECT_TRUE(draft("", {failed, uploading}).uploading());
  // Only uploaded images give a url, in tile order, and a url that occurs twice is kept twice.
  EXPECT_EQ(draft("", {up, uploading, failed, up}).mediaUrls(), (std::vector<std::string>{"/u/1.jpg", "/u/1.jpg"}));
  EXPECT_TRUE(draft("", {}, card).dirty());
  EXPECT_TRUE(draft("", {failed}).dirty());
  // An untouched poll makes the draft dirty although it has no options filled in and could not be
  // sent.
  EXPECT_TRUE(draft("", {}, {}, ComposePoll{}).dirty());
  EXPECT_FALSE(draft(" \n ").dirty());
  ComposeDraft policy;
  // The last pair is a policy value the composer does not know; it gets the same label as "all".
  for (const auto& [wire, label] : std::vector<std::pair<std::string, std::string>>{
           {"all", "所有人"}, {"following", "我关注的人"}, {"mentioned", "我提到的人"}, {"x", "所有人"}}) {
    policy.replyPolicy = wire;
    EXPECT_EQ(policy.replyPolicyName(), label);
  }
}

TEST(ComposeForm, EditDraftsOnlyKeepTheTextRule) {
  FPost post("fp1");
  post.text = "原来的";
  post.media = {FMedia{"/m/1.jpg", 10, 10}, FMedia{"/m/2.jpg", 10, 10}};
  // Passing a post is what turns the draft into an edit, with its text and images copied in.
  ComposeDraft d = ComposeDraft::start(std::nullopt, std::nullopt, std::nullopt, &post);
  EXPECT_TRUE(d.editing);
  EXPECT_EQ(d.text, "原来的");
  ASSERT_EQ(d.images.size(), 2u);
  EXPECT_EQ(d.images[1].url, "/m/2.jpg");
  // True before anything is changed, since the text taken from the post already counts as content.
  EXPECT_TRUE(d.dirty());
  d.text = "";
  EXPECT_TRUE(d.canSend());  // the post's images carry it
  d.images.clear();
  EXPECT_EQ(d.error(), "写点什么吧");
  // An edit does not check images: five, or a failed one, still pass on their text.
  d.text = "新的";
  d.images.assign(5, ComposeImage{"", "失败"});
  EXPECT_EQ(d.error(), std::nullopt);

  // With a null post the same function starts a new draft. Different pids for the quote and the
  // reply would reveal swapped arguments.
  const ComposeDraft reply = ComposeDraft::start(Json{{"type", "post"}}, "fpQ", "fpR", nullptr);
  EXPECT_FALSE(reply.editing);
  EXPECT_EQ(reply.quotePid, "fpQ");
  EXPECT_EQ(reply.replyToPid, "fpR");
  EXPECT_TRUE(reply.card);
  EXPECT_EQ(reply.replyPolicy, "all");
}

// A query runs from its trigger to the cursor, not to the end of the text: "hi @bo" at 5 gives
// "b". The trigger must open the text or follow white space, so "mail@x" has none, and a cursor
// outside the text gives nothing. The number in each result is the trigger's offset in UTF-16
// units.
TEST(ComposeForm, MentionQueries) {
  using Q = std::optional<MentionQuery>;
  // The longest query allowed, not counting the trigger: with "@" in front the cursor stands at
  // 31, and one more letter ends the match.
  const std::string thirty = repeat("a", 30);
  struct Case {
    std::string text;
    int64_t cursor;
    Q want;
  } cases[] = {
      {"hi @bo", 6, MentionQuery{"@", "bo", 3}},
      {"hi @", 4, MentionQuery{"@", "", 3}},
      {"#美", 2, MentionQuery{"#", "美", 0}},
      {"a\n#t", 4, MentionQuery{"#", "t", 2}},
      {"a\t@x", 4, MentionQuery{"@", "x", 2}},
      {"mail@x", 6, std::nullopt},
      {"hi @bo x", 8, std::nullopt},
      {"@ab#cd", 6, std::nullopt},
      {"hi @bo", 5, MentionQuery{"@", "b", 3}},
      {"hi @bo", 7, std::nullopt},
      {"hi @bo", -1, std::nullopt},
      {"plain", 5, std::nullopt},
      {"@" + thirty, 31, MentionQuery{"@", thirty, 0}},
      {"@" + thirty + "a", 32, std::nullopt},
      // An emoji is two units: fifteen fill the limit, sixteen pass it.
      {"@" + repeat("😀", 15), 31, MentionQuery{"@", repeat("😀", 15), 0}},
      {"@" + repeat("😀", 16), 33, std::nullopt},
      {"😀 @😀", 6, MentionQuery{"@", "😀", 3}},
      // A tag ends at its boundary: past "，" or "/" the caret has left it; a mention's
      // query (a name may be searched) ends only at white space.
      {"#周末，好", 5, std::nullopt},
      {"#周末/", 4, std::nullopt},
      {"#周末，好", 3, MentionQuery{"#", "周末", 0}},
      {"@小，", 3, MentionQuery{"@", "小，", 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(composeMentionQuery(c.text, c.cursor), c.want) << c.text << " @" << c.cursor;
}

// The range from the trigger to the cursor is replaced by trigger, value and a space, and the new
// cursor lands after that space: 3 + 4 + 1 = 8 for "hi @bob ".
TEST(ComposeForm, ApplyingASuggestion) {
  EXPECT_EQ(composeApplySuggestion("hi @bo", 3, 6, "@", "bob"), (std::pair<size_t, std::string>{8, "hi @bob "}));
  // The space already in the text is kept, so two stand in a row, with the cursor between them.
  EXPECT_EQ(composeApplySuggestion("hi @bo and", 3, 6, "@", "bob"), (std::pair<size_t, std::string>{8, "hi @bob  and"}));
  // Offsets are UTF-16 units: the emoji takes two and the space one, so the tag starts at 3, and 3
  // + 3 + 1 gives 7.
  EXPECT_EQ(composeApplySuggestion("😀 #美", 3, 5, "#", "美食"), (std::pair<size_t, std::string>{7, "😀 #美食 "}));
}

}  // namespace
