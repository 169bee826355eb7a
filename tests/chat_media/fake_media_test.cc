// The fake platform's chat media as the client meets it: seeded files at their signed
// addresses, and polls whose votes and closing the server counts and checks.
#include "app/chat/api.h"
#include "chat_fixture.h"
#include "raw_client_fixture.h"

namespace chat_test {
namespace {

class FakeMediaTest : public ChatTest {
 protected:
  // The query is taken as it stands, with its `?`, so an empty one gives the unsigned address.
  std::string fileUrl(int64_t id, const std::string& query) {
    return fp.origin() + "/media/v1/media/" + std::to_string(id) + "/file" + query;
  }
};

TEST_F(FakeMediaTest, SeededFilesAnswerAtSignedAddressesOnly) {
  // Three seeds for three rules: a plain file, one sent without a length, and one with a preview
  // of its own.
  server().files[601] = {.bytes = "%PDF-1.4", .contentType = "application/pdf"};
  server().files[602] = {.bytes = "a,b\n", .contentType = "text/csv", .withLength = false};
  server().files[603] = {.bytes = "vid", .contentType = "video/mp4", .thumb = "PNGTHUMB"};
  const std::string u = "?u=" + std::to_string(me.id);
  auto pdf = raw_client::fetch("GET", fileUrl(601, u + "&download=1"));
  EXPECT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.body, "%PDF-1.4");
  EXPECT_EQ(pdf.header("Content-Type"), "application/pdf");
  // The body `%PDF-1.4` is 8 bytes long.
  EXPECT_EQ(pdf.header("Content-Length"), "8");
  EXPECT_EQ(pdf.header("Content-Disposition"), "attachment");
  auto csv = raw_client::fetch("GET", fileUrl(602, u));
  EXPECT_EQ(csv.body, "a,b\n");
  EXPECT_FALSE(csv.header("Content-Length"));
  // The attachment header comes from `download=1`, which this request leaves out.
  EXPECT_FALSE(csv.header("Content-Disposition"));
  auto thumb = raw_client::fetch("GET", fileUrl(603, u + "&thumb=1"));
  EXPECT_EQ(thumb.body, "PNGTHUMB");
  // The preview brings its own type; the file itself is `video/mp4`.
  EXPECT_EQ(thumb.header("Content-Type"), "image/png");
  EXPECT_EQ(raw_client::fetch("GET", fileUrl(601, u + "&thumb=1")).status, 404) << "a PDF has no preview";
  EXPECT_EQ(raw_client::fetch("GET", fileUrl(601, "")).status, 403) << "unsigned";
  // A signed address of an id that was never seeded is 404, whereas a seeded file without a
  // signature is 403 above.
  EXPECT_EQ(raw_client::fetch("GET", fileUrl(699, u)).status, 404);
}

TEST_F(FakeMediaTest, VideosAnswerARealClipWithRanges) {
  // No `bytes` here: the body comes from the generated `clip`, so it is compared with itself below
  // rather than with a constant.
  server().files[604] = {.contentType = "video/webm", .thumb = "PNGTHUMB",
                         .clip = fake_media::Clip{fake_media::Format::webm, 360, 2}};
  const std::string u = "?u=" + std::to_string(me.id);
  auto clip = raw_client::fetch("GET", fileUrl(604, u + "&download=1"));
  EXPECT_EQ(clip.status, 200);
  EXPECT_EQ(clip.header("Content-Type"), "video/webm");
  EXPECT_EQ(clip.header("Content-Disposition"), "attachment");
  // Stops here if the clip is too short, since the range check needs its first 100 bytes.
  ASSERT_GT(clip.body.size(), 1000u);
  EXPECT_EQ(clip.body.substr(0, 4), std::string("\x1a\x45\xdf\xa3", 4)) << "a Matroska file";
  // Range ends are inclusive, so `0-99` is 100 bytes, answered with 206 for partial content.
  auto part = raw_client::fetch("GET", fileUrl(604, u), "", {{"Range", "bytes=0-99"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, clip.body.substr(0, 100));
  EXPECT_EQ(raw_client::fetch("GET", fileUrl(604, u + "&thumb=1")).body, "PNGTHUMB");
}

TEST_F(FakeMediaTest, VotesAndClosingAreCountedAndChecked) {
  startChat();
  const fake::User ann = otherUser("安");
  const int64_t chat = area_chat::createChat(fp, "group", "投票群", {ann.id, me.id});  // 安 owns it
  // Posts a poll as 安, so the viewer is never its sender, and returns the `seq` that `vote` and
  // `closePoll` take. It starts at votes 2, 1 and none from three voters; fields in `extra` are
  // added or replace these.
  auto pollOf = [&](json extra) {
    json poll = {{"question", "吃什么"},
                 {"options", json::array({{{"text", "面"}, {"votes", 2}}, {{"text", "饭"}, {"votes", 1}}, {{"text", "粥"}}})},
                 {"total_voters", 3}, {"my_votes", json::array()}};
    for (auto& [k, v] : extra.items()) poll[k] = v;
    return area_chat::postMessage(fp, chat, ann.id, {{"kind", "poll"}, {"poll", poll}})["seq"].get<int64_t>();
  };
  auto votes = [](const chat::ChatMessage& m) {
    std::vector<int64_t> out;
    // An option without a count reads as 0, as 粥 does before its first vote.
    for (const auto& o : m.poll->options) out.push_back(o.votes.value_or(0));
    return out;
  };
  // For calls that must fail: gives the status of the error.
  auto statusOf = [&](Task<chat::MessagePtr> t) { return failure(std::move(t)).status; };

  const int64_t single = pollOf(json::object());
  auto voted = run(store.api->vote(chat, single, {2}));
  EXPECT_EQ(voted->poll->myVotes, std::vector<int64_t>{2});
  // From 2, 1, 0 the vote for option 2 gives 2, 1, 1, and the voters go from 3 to 4.
  EXPECT_EQ(votes(*voted), (std::vector<int64_t>{2, 1, 1}));
  EXPECT_EQ(voted->poll->totalVoters, 4);
  // A new choice replaces the old one; the voter is counted once.
  voted = run(store.api->vote(chat, single, {0}));
  // Option 2 falls back to 0 and option 0 rises from 2 to 3.
  EXPECT_EQ(votes(*voted), (std::vector<int64_t>{3, 1, 0}));
  EXPECT_EQ(voted->poll->totalVoters, 4);
  EXPECT_EQ(statusOf(store.api->vote(chat, single, {0, 1})), 422) << "single choice";
  // Options are numbered from 0, so 5 is outside the three; an empty choice is refused just the
  // same.
  EXPECT_EQ(statusOf(store.api->vote(chat, single, {5})), 422);
  EXPECT_EQ(statusOf(store.api->vote(chat, single, {})), 422);

  const int64_t multiple = pollOf({{"multiple", true}});
  voted = run(store.api->vote(chat, multiple, {2, 0}));
  // Sent as 2, 0 but returned in ascending order, so compare with the sorted list.
  EXPECT_EQ(voted->poll->myVotes, (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(votes(*voted), (std::vector<int64_t>{3, 1, 1}));
  // Naming an option twice is refused rather than counted twice or merged.
  EXPECT_EQ(statusOf(store.api->vote(chat, multiple, {1, 1})), 422);

  const int64_t quiz = pollOf({{"quiz", true}, {"correct", 1}, {"explanation", "饭最顶饱"}});
  // A wrong choice on purpose: the reply still carries the right option and its explanation.
  voted = run(store.api->vote(chat, quiz, {0}));
  EXPECT_EQ(voted->poll->correct, 1);
  EXPECT_EQ(voted->poll->explanation, "饭最顶饱");
  EXPECT_EQ(statusOf(store.api->vote(chat, quiz, {1})), 409) << "a quiz is answered once";

  // Only the sender (or an admin) closes; a closed poll takes no votes.
  EXPECT_EQ(statusOf(store.api->closePoll(chat, single)), 403);
  // Sent by the viewer this time, so closing is allowed; the options have no counts at all.
  const int64_t mine = area_chat::postMessage(fp, chat, me.id, {{"kind", "poll"}, {"poll", {{"question", "我的"}, {"options", json::array({{{"text", "是"}}, {{"text", "否"}}})}}}})["seq"].get<int64_t>();
  auto closed = run(store.api->closePoll(chat, mine));
  EXPECT_TRUE(closed->poll->closed);
  EXPECT_EQ(statusOf(store.api->vote(chat, mine, {0})), 409);
}

}  // namespace
}  // namespace chat_test
