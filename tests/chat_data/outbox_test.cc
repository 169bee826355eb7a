// The outbox against the fake platform: the echo and the server's copy meeting in any
// order, the retry policy, slow mode, media processing waits, the chunking boundary and
// resumed uploads, serial queues, persistence, and a stop in the middle of a wait.
#include "chat_fixture.h"

#include <fstream>

#include "area_uploads.h"
#include "runtime/cancel_scope.h"
#include "runtime/prefs.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;
using chat::LocalAttachment;
using chat::LocalStatus;

// Each test starts from a running store with one group chat loaded. The helpers look at two sides:
// the store's timeline for what the user sees, and the fake platform's request log for what was
// really sent.
class OutboxTest : public ChatTest {
 protected:
  // The chat has to exist on the server before the store starts, and its latest page is loaded
  // last, because locals() and withRandomId() read that chat's timeline.
  void SetUp() override {
    other = otherUser();
    chat = newChat("group", "群", {other.id});
    startChat();
    run(store.loadLatest(chat));
  }
  chat::Outbox& outbox() { return store.outbox(); }
  std::string sendPath(int64_t id = 0) { return "/chat/v1/chats/" + std::to_string(id ? id : chat) + "/messages"; }
  // Counts every request that reached the route, refused and held ones included, so a retry adds
  // one. The count grows through a test and is not reset between phases.
  size_t sends(int64_t id = 0) { return fp.requestsTo("POST", sendPath(id)).size(); }
  // Gives both sending and failed messages, in timeline order: [0] is the oldest one and back()
  // the newest.
  std::vector<chat::MessagePtr> locals() {
    std::vector<chat::MessagePtr> out;
    for (const auto& m : store.timeline(chat).items)
      if (m->localStatus != LocalStatus::sent) out.push_back(m);
    return out;
  }
  // Counts echoes and server copies alike. A result of 1 therefore means the two were merged, and
  // 2 would mean the message is shown twice. A message without a random_id never matches.
  size_t withRandomId(const std::string& rid) {
    size_t n = 0;
    for (const auto& m : store.timeline(chat).items) n += m->randomId == rid;
    return n;
  }
  void sendText(const std::string& text) { run(outbox().sendText(chat, text)); }
  // Writes a real file of exactly `size` bytes in blocks of 64 KiB. The path is built from size
  // and kind, so a second call with the same two overwrites the first file.
  LocalAttachment fileOf(int64_t size, const std::string& kind = "file") {
    const std::string path = dir() + "/f" + std::to_string(size) + kind;
    std::ofstream out(path, std::ios::binary);
    std::string block(65536, 'x');
    for (int64_t done = 0; done < size; done += static_cast<int64_t>(block.size())) {
      // Marks each block with its index, so neighbouring blocks differ in their first byte. The
      // index wraps after 256 blocks, which is 16 MiB.
      block[0] = static_cast<char>(done / 65536);
      // The last block is cut to what is left: for 8388609 bytes, 128 full blocks are followed by
      // a single byte.
      out.write(block.data(), std::min<int64_t>(size - done, static_cast<int64_t>(block.size())));
    }
    return LocalAttachment{.path = path, .kind = kind, .name = "f.bin", .size = size};
  }
  // A photo held in memory with no path. The size field repeats the length of the bytes, so a test
  // that swaps the bytes must set the size as well.
  LocalAttachment photo(const std::string& name = "a.jpg") {
    return LocalAttachment{.kind = "photo", .name = name, .size = 3, .width = 4, .height = 3, .bytes = chat::Outbox::Bytes{1, 2, 3}};
  }
  // Empty when the key does not exist at all, which tests tell apart from a stored empty list.
  std::optional<std::string> stored() { return prefs::instance().getString(chat::Outbox::keyFor(me.id)); }

  fake::User other;
  int64_t chat = 0;
};

// One random_id is followed through three orders of events: push then reply, reply then push, and
// reply alone. Each must end with a single message in the timeline.
TEST_F(OutboxTest, EchoMeetsTheServerCopyInAnyOrder) {
  enum class Push { BeforeReply, AfterReply, Never };
  for (Push mode : {Push::BeforeReply, Push::AfterReply, Push::Never}) {
    SCOPED_TRACE(static_cast<int>(mode));
    server().pushSends = mode == Push::BeforeReply;
    // The held reply opens a window in which the request has arrived but the sender has no answer
    // yet. Without it, a push before the reply could not be told from one after it.
    server().sendScripts.push_back({.hold = true});
    sendText("hello");
    ASSERT_EQ(locals().size(), 1u);
    const std::string rid = *locals()[0]->randomId;
    EXPECT_EQ(locals()[0]->sender->name, "我");
    ASSERT_TRUE(until([&] { return !server().heldSends.empty(); }));
    if (mode == Push::BeforeReply) {
      ASSERT_TRUE(until([&] { return locals().empty(); })) << "the pushed copy replaces the echo";
    }
    // In the BeforeReply round the echo is already gone here, so the reply must find the pushed
    // copy and not add a second one. In the other two rounds the reply itself has to replace the
    // echo.
    area_chat::releaseSends(fp);
    ASSERT_TRUE(until([&] { return locals().empty() && withRandomId(rid) == 1; }));
    if (mode == Push::AfterReply) {
      // The log's length serves as the pts of its newest entry, so the frame sent by hand is the
      // one for the message just stored.
      const int64_t pts = static_cast<int64_t>(server().chats[chat].log.size());
      area_chat::sendTo(fp, me.id, area_chat::chatFrame(fp, chat, pts));
      settle();
    }
    EXPECT_EQ(withRandomId(rid), 1u);
    EXPECT_EQ(server().stored[rid], 1);
    // The chat list must agree with the timeline: the last message is the server's copy under the
    // same random_id, whichever way it came.
    EXPECT_EQ(store.chat(chat)->lastMessage->randomId, rid);
    EXPECT_EQ(store.chat(chat)->unread, 0) << "one's own message is read";
  }
}

// One row of the retry table. The scripted replies are used up one per request, and a row that
// expects success relies on the next request getting the route's normal answer.
struct Policy {
  const char* name;
  std::vector<fake::Reply> replies;  // then the route's own
  std::chrono::seconds waited;       // virtual time until the outcome
  size_t requests;
  std::optional<std::string> error;  // failed with this text, else sent
  bool sanction = false;
};

TEST_F(OutboxTest, RetryPolicies) {
  using fake::Reply;
  // The first two rows fix the limit at five attempts. The waits double, 2 + 4 + 8 + 16 = 30 s, so
  // five refusals fail after the fifth request, while four refusals leave the fifth request to
  // succeed. The two 409 rows differ only in their text, and that decides between retry and
  // failure.
  const std::vector<Policy> table = {
      {"503 five times fails after 2+4+8+16 s", {Reply::error(503, "忙"), Reply::error(503, "忙"), Reply::error(503, "忙"),
                                                 Reply::error(503, "忙"), Reply::error(503, "忙")}, 30s, 5, "忙"},
      {"503 four times then sent", {Reply::error(503, "忙"), Reply::error(503, "忙"), Reply::error(503, "忙"),
                                    Reply::error(503, "忙")}, 30s, 5, std::nullopt},
      {"409 in processing is retried", {Reply::error(409, "上一条还在处理中")}, 2s, 2, std::nullopt},
      {"other 409 fails at once", {Reply::error(409, "冲突了")}, 0s, 1, "冲突了"},
      {"422 fails at once", {Reply::error(422, "内容不合规")}, 0s, 1, "内容不合规"},
      {"429 without a wait is retried", {Reply::error(429, "太频繁")}, 2s, 2, std::nullopt},
      {"HTML 500 is retried", {Reply::text(500, "<html>", "text/html")}, 2s, 2, std::nullopt},
      {"sanctioned", {Reply::errorDetail(403, {{"error", "sanctioned"}, {"message", "你被禁言了"}, {"sanction_id", 9}, {"can_appeal", true}})},
       0s, 1, "你被禁言了", true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    std::vector<json> sanctions;
    auto sub = store.sanctions.listen([&](const Json& s) { sanctions.push_back(json::parse(s.dump())); });
    for (const auto& r : row.replies) server().sendScripts.push_back({.reply = r});
    // Requests from earlier rows stay in the log, so each row counts from its own starting point.
    const size_t before = sends();
    sendText(row.name);
    // The echo just added is the newest local message. Its id is taken now because the echo
    // disappears once the message is sent.
    const std::string rid = *locals().back()->randomId;
    // Stops one second short of the expected wait, at 29 s for a 30 s row, and checks that at
    // least one request is still to come. Rows that fail at once have nothing to wait for.
    if (row.waited.count() > 0) {
      advance(row.waited - 1s, 250ms);
      EXPECT_LT(sends(), before + row.requests) << "too early";
    }
    ASSERT_TRUE(advanceUntil([&] { return sends() == before + row.requests; }, 10s));
    settle();
    if (row.error) {
      ASSERT_TRUE(until([&] { return outbox().isFailed(rid); }));
      EXPECT_EQ(locals().back()->localError, *row.error);
      EXPECT_EQ(locals().back()->localStatus, LocalStatus::failed);
      // A failed message would stay in the timeline and break the locals().empty() check of a
      // later row that succeeds.
      run(outbox().discard(rid));
    } else {
      ASSERT_TRUE(until([&] { return withRandomId(rid) == 1 && locals().empty(); }));
    }
    EXPECT_EQ(sanctions.size(), row.sanction ? 1u : 0u);
    // The log holds the requests of all rows so far. Each row sends its own name as text, so the
    // text picks out its attempts.
    for (const auto& req : fp.requestsTo("POST", sendPath()))
      if (req.jsonBody()["text"] == row.name) {
        EXPECT_EQ(req.jsonBody()["random_id"], rid) << "one id for every attempt";
      }
    sub.disconnect();
    // Replies left unused must not answer the first request of the next row.
    server().sendScripts.clear();
  }
}

// A 429 whose text names a wait is handled in two ways: a wait of 12 s is sat out with a toast,
// while one of 61 s fails the message at once with the server's words.
TEST_F(OutboxTest, SlowModeWaitsOrFails) {
  std::vector<std::string> toasts;
  auto sub = store.toasts.listen([&](const std::string& t) { toasts.push_back(t); });
  server().sendScripts.push_back({.reply = fake::Reply::error(429, "慢速模式,请 12 秒后再发")});
  for (int i = 0; i < 4; ++i) server().sendScripts.push_back({.reply = fake::Reply::error(503, "忙")});
  sendText("slow");
  ASSERT_TRUE(until([&] { return sends() == 1 && !toasts.empty(); }));
  EXPECT_EQ(toasts[0], "慢速模式,请 12 秒后再发,到时间会自动发出");
  // At 12.5 s nothing may have been sent, and by 13.5 s the second request must be there. The
  // outbox thus waits slightly longer than the 12 s the server named.
  advance(12500ms, 250ms);
  EXPECT_EQ(sends(), 1u);
  advance(1000ms, 250ms);
  ASSERT_TRUE(until([&] { return sends() == 2; }));
  // The slow-mode wait was not an attempt: four more failures are still waited out.
  ASSERT_TRUE(advanceUntil([&] { return locals().empty(); }, 40s));
  // One slow-mode refusal, four 503 replies and the success make six. Had the slow-mode refusal
  // used up an attempt, the fourth 503 would have been the fifth attempt and the message would
  // have failed after five requests.
  EXPECT_EQ(sends(), 6u);

  server().sendScripts.push_back({.reply = fake::Reply::error(429, "请 61 秒后再发")});
  sendText("too slow");
  ASSERT_TRUE(until([&] { return !locals().empty() && locals()[0]->localStatus == LocalStatus::failed; }));
  EXPECT_EQ(locals()[0]->localError, "请 61 秒后再发");
  sub.disconnect();
}

// Covers the ways a wait for media processing can end. The sections share one chat and one request
// log, so the counts run on from section to section, and the failed message is discarded before
// the next begins.
TEST_F(OutboxTest, MediaProcessingEndsByPushPollOrDeadline) {
  // By poll: processing for two polls, the third says ready.
  server().mediaProcessingPolls = 3;
  run(outbox().sendAttachments(chat, {photo()}, "看"));
  ASSERT_TRUE(advanceUntil([&] { return sends() == 1 && locals().empty(); }, 15s));
  const json body = fp.requestsTo("POST", sendPath())[0].jsonBody();
  ASSERT_EQ(body["media_ids"].size(), 1u);
  const int64_t first = body["media_ids"][0];
  EXPECT_GT(first, 0) << "chat media ids are integers";
  EXPECT_EQ(fp.requestsTo("GET", "/media/v1/media/" + std::to_string(first)).size(), 3u);

  // By push: the wait ends at once.
  server().mediaProcessingPolls = 1000;
  run(outbox().sendAttachments(chat, {photo("b.jpg")}, ""));
  // The push is sent only once the outbox is known to be waiting. Sent earlier, it would reach an
  // outbox still busy with the upload and test a different order of events.
  ASSERT_TRUE(until([&] { return outbox().waiting() == 1; }));
  // The map is ordered by media id, so its last key belongs to the newest upload, as long as ids
  // grow.
  const int64_t second = server().media.rbegin()->first;
  area_chat::finishMedia(fp, second, "ready");
  ASSERT_TRUE(until([&] { return sends() == 2 && locals().empty(); }));

  // A push that fails it: the message fails with the processing error.
  // The server's own words (English here) never reach the message.
  server().mediaError = "unsupported codec";
  run(outbox().sendAttachments(chat, {photo("c.jpg")}, ""));
  ASSERT_TRUE(until([&] { return outbox().waiting() == 1; }));
  area_chat::finishMedia(fp, server().media.rbegin()->first, "failed");
  ASSERT_TRUE(until([&] { return !locals().empty() && locals()[0]->localStatus == LocalStatus::failed; }));
  EXPECT_EQ(locals()[0]->localError, "附件处理失败,换个文件再试");
  run(outbox().discard(*locals()[0]->randomId));

  // Deadline: 600 s of processing is a retryable 504; the file is uploaded again.
  const size_t uploads = fp.requestsTo("POST", "/media/v1/upload").size();
  run(outbox().sendAttachments(chat, {photo("d.jpg")}, ""));
  ASSERT_TRUE(until([&] { return outbox().waiting() == 1; }));
  // At 595 s the single upload must still stand. The deadline at 600 s plus the first retry wait
  // of 2 s falls inside the 20 s allowed below, where the second upload is expected.
  advance(595s, 5s);
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/upload").size(), uploads + 1);
  ASSERT_TRUE(advanceUntil([&] { return fp.requestsTo("POST", "/media/v1/upload").size() == uploads + 2; }, 20s));
  EXPECT_EQ(locals().size(), 1u);
  // Running into the deadline is not a final failure: the same echo stays in the sending state
  // while its file goes up again.
  EXPECT_EQ(locals()[0]->localStatus, LocalStatus::sending);
}

TEST_F(OutboxTest, EightMebibytesIsOneRequestOneByteMoreIsChunked) {
  auto& up = fp.model<area_uploads::Model>();
  // 8388608 is 8 * 1024 * 1024, the largest size that still goes up in one request.
  run(outbox().sendAttachments(chat, {fileOf(8388608)}, ""));
  ASSERT_TRUE(until([&] { return sends() == 1; }, 20s));
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/upload").size(), 1u);
  EXPECT_TRUE(fp.requestsTo("POST", "/media/v1/uploads").empty());

  // One more byte: three chunks, the last of one byte; chunk 1 fails once and only it
  // (and those after it) go again.
  fp.fault("PUT", "/media/v1/uploads/{id}/chunks/1", fake::Fault::reply(503, R"({"detail":"busy"})").times(1));
  run(outbox().sendAttachments(chat, {fileOf(8388609)}, ""));
  ASSERT_TRUE(until([&] { return fp.requestsTo("POST", "/media/v1/uploads").size() == 1; }, 20s));
  // The lambda runs only when the assertion fails, and lists all requests and local errors to show
  // where the upload stopped.
  ASSERT_TRUE(advanceUntil([&] { return sends() == 2; }, 10s)) << [&] {
    std::string out;
    for (const auto& r : fp.requests()) out += r.method + " " + r.path + "\n";
    for (const auto& m : locals()) out += "local " + m->localError.value_or("-") + "\n";
    return out;
  }();
  // The retry asks for an upload again, hence two requests, yet the server still holds a single
  // upload: the second request resumed the first one. This is why chunk 0 is put only once.
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/uploads").size(), 2u);
  ASSERT_EQ(up.uploads.size(), 1u);
  const auto& u = up.uploads.begin()->second;
  EXPECT_EQ(u.puts.at(0), 1) << "a held chunk is not sent again";
  EXPECT_EQ(u.puts.at(2), 1);
  EXPECT_EQ(u.chunks.size(), 3u);
  // However many chunks a file takes, the message refers to it by one media id.
  EXPECT_EQ(fp.requestsTo("POST", sendPath())[1].jsonBody()["media_ids"].size(), 1u);
}

TEST_F(OutboxTest, QueuesAreSerialPerChatAndPersistedWhenUploaded) {
  const int64_t chat2 = newChat("group", "另一个", {other.id});
  run(store.refresh());
  // The photo's upload is slow; the text behind it waits, another chat's text does not.
  fp.fault("POST", "/media/v1/upload", fake::Fault::lateHead(600ms).times(1));
  run(outbox().sendAttachments(chat, {photo()}, ""));
  sendText("after the photo");
  run(outbox().sendText(chat2, "elsewhere"));
  {
    // With the fallback to an empty list, a missing key shows up as a wrong size below and not as
    // a parse error.
    const json persisted = json::parse(stored().value_or("[]"));
    ASSERT_EQ(persisted.size(), 2u) << "the uploading photo is not persisted, the texts are";
    EXPECT_EQ(persisted[0]["body"]["text"], "after the photo");
    EXPECT_EQ(persisted[1]["chat_id"], chat2);
  }
  ASSERT_TRUE(until([&] { return sends(chat2) == 1; }));
  // Holds only while the photo's upload is still delayed. The text behind it could go out at any
  // time, so a zero here shows that it waits for its turn.
  EXPECT_EQ(sends(), 0u);
  ASSERT_TRUE(until([&] { return sends() == 2 && outbox().queued(chat) == 0; }));
  const auto reqs = fp.requestsTo("POST", sendPath());
  EXPECT_EQ(reqs[0].jsonBody()["kind"], "photo");
  EXPECT_EQ(reqs[1].jsonBody()["text"], "after the photo");
  EXPECT_FALSE(stored()) << "an empty outbox removes its key";
}

TEST_F(OutboxTest, AlbumsCaptionsAndPreviews) {
  // With pushes off, only the replies can replace the eleven echoes. Holding the first send keeps
  // its echo in place for the check that follows.
  server().pushSends = false;
  server().sendScripts.push_back({.hold = true});
  std::vector<LocalAttachment> files;
  // Eleven photos are one more than an album takes: the first ten share a grouped_id, and the last
  // one goes alone without any.
  for (int i = 0; i < 11; ++i) files.push_back(photo(std::string("p").append(std::to_string(i)).append(".jpg")));
  run(outbox().sendAttachments(chat, files, "十一张", {}, 1));
  EXPECT_EQ(outbox().previewFor(locals()[0]->randomId), (chat::Outbox::Bytes{1, 2, 3}));
  ASSERT_TRUE(until([&] { return !server().heldSends.empty(); }));
  area_chat::releaseSends(fp);
  ASSERT_TRUE(until([&] { return sends() == 11 && locals().empty(); }, 20s));
  const auto reqs = fp.requestsTo("POST", sendPath());
  const json first = reqs[0].jsonBody();
  EXPECT_EQ(first["text"], "十一张");
  EXPECT_EQ(first["reply_to_seq"], 1);
  // Caption and reply belong to the first photo only. Repeating them would show the text ten
  // times, so the others carry an empty text and no reply_to_seq at all.
  for (int i = 1; i < 10; ++i) {
    EXPECT_EQ(reqs[i].jsonBody()["grouped_id"], first["grouped_id"]);
    EXPECT_EQ(reqs[i].jsonBody()["text"], "");
    EXPECT_FALSE(reqs[i].jsonBody().contains("reply_to_seq"));
  }
  EXPECT_FALSE(reqs[10].jsonBody().contains("grouped_id"));
  // The preview bytes are dropped once the message has been sent.
  EXPECT_FALSE(outbox().previewFor(first["random_id"].get<std::string>()));
}

TEST_F(OutboxTest, FailedMessagesRestoreRetryAndDiscard) {
  server().sendScripts.push_back({.reply = fake::Reply::error(422, "不行")});
  sendText("fails");
  const std::string rid = *locals()[0]->randomId;
  ASSERT_TRUE(until([&] { return outbox().isFailed(rid); }));
  ASSERT_TRUE(stored());
  // A restart: the failed message comes back with the restore text.
  store.stop();
  // Starting again has to rebuild the failed message from the stored entry, because the server
  // never accepted it and cannot return it.
  startChat();
  run(store.loadLatest(chat));
  ASSERT_EQ(locals().size(), 1u);
  EXPECT_EQ(locals()[0]->randomId, rid);
  // The server's refusal text does not survive the restart; a general text inviting a retry takes
  // its place.
  EXPECT_EQ(locals()[0]->localError, "没发出去,点一下重发");
  run(outbox().retry(rid));
  ASSERT_TRUE(until([&] { return locals().empty() && withRandomId(rid) == 1; }));
  // The retry keeps the random_id from before the restart, which is also how the server's copy
  // finds the echo to replace.
  EXPECT_EQ(fp.requestsTo("POST", sendPath()).back().jsonBody()["random_id"], rid);

  // Discarding an id that is not a failed message must do nothing and must not throw.
  run(outbox().discard("not-failed"));
  server().sendScripts.push_back({.reply = fake::Reply::error(422, "不行")});
  sendText("discard me");
  ASSERT_TRUE(until([&] { return !locals().empty() && locals()[0]->localStatus == LocalStatus::failed; }));
  run(outbox().discard(*locals()[0]->randomId));
  EXPECT_TRUE(locals().empty());
  EXPECT_FALSE(stored());
}

// What was sent comes back whole from the server: a photo's bytes at its address, a contact
// card with the name, a poll's options with their texts, a reply with its quote, a forward
// naming its sender, and the other side's reading of it.
TEST_F(OutboxTest, SentMessagesComeBackWhole) {
  // The length is given because the text contains zero bytes; without it the string would end
  // after the first eight bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  LocalAttachment picture = photo("p.png");
  picture.bytes = chat::Outbox::Bytes(png.begin(), png.end());
  picture.size = int64_t(png.size());
  const int64_t asked = post(chat, other.id, "周五去吗")["seq"].get<int64_t>();
  // The message to be answered must be in the timeline before the reply to it is sent.
  ASSERT_TRUE(until([&] { return store.timeline(chat).bySeq(asked) != nullptr; }));
  run(outbox().sendAttachments(chat, {picture}, ""));
  run(outbox().sendStructured(chat, "contact", {{"contact", {{"user_id", other.id}}}}));
  run(outbox().sendStructured(chat, "poll", {{"poll", {{"question", "吃什么"}, {"options", {"面", "饭"}}}}}));
  run(outbox().sendText(chat, "去", {}, asked));
  // Five is the other side's question plus the photo, the contact card, the poll and the reply.
  ASSERT_TRUE(until([&] { return locals().empty() && store.timeline(chat).items.size() == 5; }));
  // The sender is checked as well as the kind, since the question from the other side is also a
  // text message.
  auto sent = [&](const std::string& kind) {
    for (const auto& m : store.timeline(chat).items)
      if (m->kind == kind && m->sender && m->sender->id == me.id) return m;
    ADD_FAILURE() << "no " << kind;
    return chat::MessagePtr();
  };

  const auto photoMsg = sent("photo");
  ASSERT_TRUE(photoMsg && photoMsg->media.size() == 1u);
  const auto& file = server().files.at(photoMsg->media[0].id);
  EXPECT_EQ(file.bytes, png);
  EXPECT_EQ(file.contentType, "image/png");
  const auto card = sent("contact");
  ASSERT_TRUE(card && card->contact);
  // Only the user_id was sent, so the name shows that the card was filled in by the server.
  EXPECT_EQ(card->contact->value("name", ""), "对方");
  const auto poll = sent("poll");
  ASSERT_TRUE(poll && poll->poll);
  ASSERT_EQ(poll->poll->options.size(), 2u);
  EXPECT_EQ(poll->poll->options[1].text, "饭");
  const auto reply = sent("text");
  ASSERT_TRUE(reply && reply->replyTo);
  EXPECT_EQ(reply->replyTo->senderName, "对方");
  EXPECT_EQ(reply->replyTo->preview, "周五去吗");

  const int64_t to = newChat("group", "另一群", {other.id});
  run(store.refreshChat(to));
  run(store.api->forward(chat, {asked}, {to}));
  run(store.loadLatest(to));
  ASSERT_TRUE(until([&] { return !store.timeline(to).items.empty(); }));
  const auto forwarded = store.timeline(to).items.back();
  ASSERT_TRUE(forwarded->forward);
  EXPECT_EQ(forwarded->forward->value("from_user", json::object()).value("name", ""), "对方");

  // The other side reads up to the reply: the chat says so, live and when fetched again.
  ApiClient theirs(fp.origin());
  // A second client with its own session acts as the other member. The test's store learns of the
  // reading only through the server.
  theirs.testSession({.token = fp.issueToken(other.id), .userId = other.id, .name = other.name, .role = "customer"});
  CancelScope scope;
  chat::ChatApi theirChats(theirs.within(scope));
  run(theirChats.read(chat, reply->seq));
  ASSERT_TRUE(until([&] { return store.chat(chat)->peerReadSeq == reply->seq; }));
  run(store.refreshChat(chat));
  EXPECT_EQ(store.chat(chat)->peerReadSeq, reply->seq);
}

TEST_F(OutboxTest, AWaitOutlivingAStopNeverSendsForTheNextUser) {
  server().sendScripts.push_back({.reply = fake::Reply::error(503, "忙")});
  sendText("A's message");
  ASSERT_TRUE(until([&] { return sends() == 1; }));
  // Taken while the message waits for its retry, to compare with the stored entry after the change
  // of user.
  const std::string persistedA = stored().value_or("");
  ASSERT_FALSE(persistedA.empty());
  // B signs in while A's retry waits.
  const auto [b, token] = fp.signedInUser("乙");
  const int64_t chatB = area_chat::createChat(fp, "group", "B", {b.id});
  api.testSession({.token = token, .userId = b.id, .name = b.name, .role = "customer"});
  run(store.start(api));
  ASSERT_TRUE(until([&] { return store.loaded; }));
  // Well past the 2 s that A's first retry would have waited, so a wait that survived the switch
  // would show as a second request.
  advance(5s, 500ms);
  EXPECT_EQ(sends(), 1u) << "A's message is not sent in B's run";
  EXPECT_TRUE(store.timeline(chatB).items.empty());
  EXPECT_FALSE(prefs::instance().getString(chat::Outbox::keyFor(b.id)));
  // A's entry must be left exactly as it was, neither removed nor rewritten under the new user, so
  // the unsent message is not lost.
  EXPECT_EQ(prefs::instance().getString(chat::Outbox::keyFor(me.id)).value_or(""), persistedA);
}

}  // namespace
}  // namespace chat_test
