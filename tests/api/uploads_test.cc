// Uploads: one multipart request up to 8 MiB, resumable chunks above, image upload, and
// how their replies and errors are read.
#include <fstream>

#include "support/signed_in.h"
#include "area_uploads.h"
#include "shared/client/uploads.h"
#include "runtime/timer.h"

namespace {

using Json = ApiClient::Json;

class UploadsTest : public PlatformTest {
 protected:
  // A file of `size` bytes with a pattern that differs per chunk.
  std::string makeFile(int64_t size) {
    const std::string path = dir() + "/f" + std::to_string(size) + ".bin";
    std::ofstream out(path, std::ios::binary);
    std::string block(65536, '\0');
    for (int64_t done = 0; done < size;) {
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((done + i) * 31 / 4096);
      const int64_t n = std::min<int64_t>(size - done, block.size());
      out.write(block.data(), n);
      done += n;
    }
    return path;
  }
  area_uploads::Model& model() { return fp.model<area_uploads::Model>(); }

  // A source of `size` bytes in memory that notes every range read and answers it only
  // after a turn of the main loop, as a reader that awaits does.
  uploads::Source memory(const std::string& name, int64_t size) {
    auto bytes = std::make_shared<ApiClient::Bytes>(static_cast<size_t>(size));
    for (size_t i = 0; i < bytes->size(); ++i) (*bytes)[i] = static_cast<uint8_t>(i * 31 / 4096);
    uploads::Source s{.size = size, .fileName = name, .kind = "video_source", .purpose = "video"};
    s.read = [bytes, this](int64_t offset, int64_t length) -> Task<ApiClient::Bytes> {
      return readLater(bytes, offset, length, &reads);
    };
    s.progress = [this](double p) { progress.push_back(p); };
    return s;
  }
  static Task<ApiClient::Bytes> readLater(std::shared_ptr<ApiClient::Bytes> bytes, int64_t offset, int64_t length,
                                          std::vector<std::pair<int64_t, int64_t>>* log) {
    co_await timer::sleep(std::chrono::milliseconds(1));
    log->emplace_back(offset, length);
    co_return ApiClient::Bytes(bytes->begin() + offset, bytes->begin() + offset + length);
  }
  std::vector<std::pair<int64_t, int64_t>> reads;
  std::vector<double> progress;
};

TEST_F(UploadsTest, SingleRequestCarriesFieldsAndFile) {
  signIn();
  const Json media = run(api.uploadMediaBytes({'a', 'b', 0, 'c'}, "语音.m4a", "voice"));
  EXPECT_EQ(media["status"], "ready");
  ASSERT_EQ(model().media.size(), 1u);
  EXPECT_EQ(model().media[0].kind, "voice");
  EXPECT_EQ(model().media[0].purpose, "chat");
  EXPECT_EQ(model().media[0].fileName, "语音.m4a");
  EXPECT_EQ(model().media[0].sha256, area_uploads::sha256(std::string("ab\0c", 4)));
  const auto& sent = fp.requests().back();
  EXPECT_EQ(sent.header("Authorization"), "Bearer " + *api.token());
  EXPECT_FALSE(sent.header("X-App-Build"));

  EXPECT_EQ(run(api.uploadImage({'x'}, "a.jpg", "avatar")).rfind("/static/img/", 0), 0u);
  EXPECT_EQ(model().images.at(0).purpose, "avatar");
}

TEST_F(UploadsTest, ErrorsAndSessionRules) {
  int cleared = 0;
  ApiClient::onSessionCleared = [&] { ++cleared; };
  // Without a token: no Authorization, and the server's 401 leaves the (absent) session alone.
  EXPECT_EQ(failure(api.uploadMediaBytes({'a'}, "a", "file")).status, 401);
  EXPECT_FALSE(fp.requests().back().header("Authorization"));

  signIn();
  fp.revokeToken(*api.token());
  EXPECT_EQ(failure(api.uploadMediaBytes({'a'}, "a", "file")).status, 401);
  EXPECT_TRUE(api.token());  // uploads do not apply the 401 rule
  EXPECT_EQ(cleared, 0);

  struct Case {
    std::string body;
    std::string message;
    bool detail;
  };
  const std::vector<Case> cases = {
      {R"({"detail":{"message":"文件太大","code":9}})", "文件太大", true},
      {R"({"detail":"格式不支持"})", "格式不支持", false},
      {"<html>oops</html>", "上传失败(413)", false},
  };
  for (const auto& c : cases) {
    fp.clearFaults();
    fp.fault("POST", "/media/v1/upload", fake::Fault::reply(413, c.body));
    const ApiException e = failure(api.uploadMediaBytes({'a'}, "a", "file"));
    EXPECT_EQ(e.status, 413);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.detail.has_value(), c.detail);
    EXPECT_FALSE(e.code);
  }
  fp.fault("POST", "/upload", fake::Fault::reply(200, R"({"path":"/x"})"));
  EXPECT_EQ(failure(api.uploadImage({'x'}, "a.jpg", "review")).message, api_errors::kFormat);
}

TEST_F(UploadsTest, SizeBoundaryBetweenOneRequestAndChunks) {
  signIn();
  run(uploads::uploadFile(api, {.path = makeFile(uploads::kSingleLimit), .fileName = "a", .kind = "video_source",
                                 .progress = [&](double p) { progress.push_back(p); }}));
  EXPECT_EQ(model().media.size(), 1u);
  EXPECT_TRUE(model().uploads.empty());
  EXPECT_EQ(progress, (std::vector<double>{1.0}));
  EXPECT_EQ(fp.requests().back().body.size() > size_t(uploads::kSingleLimit), true);

  progress.clear();
  run(uploads::uploadFile(api, {.path = makeFile(uploads::kSingleLimit + 1), .fileName = "b", .kind = "video_source",
                                 .progress = [&](double p) { progress.push_back(p); }}));
  ASSERT_EQ(model().uploads.size(), 1u);
  const auto& up = model().uploads.begin()->second;
  EXPECT_TRUE(up.complete);
  EXPECT_EQ(up.chunks.size(), 3u);  // 4 MiB, 4 MiB, 1 byte
  EXPECT_EQ(progress, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));
}

TEST_F(UploadsTest, ResumesAfterADroppedChunkWithoutResending) {
  signIn();
  const int64_t size = 20 * 1024 * 1024;  // 5 chunks of 4 MiB
  const std::string path = makeFile(size);
  // The server keeps chunk 2, then the connection drops before its reply's body.
  fp.fault("PUT", "/media/v1/uploads/{id}/chunks/2", fake::Fault::dropAfterHead().times(1));
  const ApiException dropped = failure(uploads::uploadFile(api, {.path = path, .fileName = "v.mp4", .kind = "video_source",
                                                                 .purpose = "video"}));
  EXPECT_EQ(dropped.message, api_errors::kClient);

  run(uploads::uploadFile(api, {.path = path, .fileName = "v.mp4", .kind = "video_source", .purpose = "video"}));
  ASSERT_EQ(model().uploads.size(), 1u);
  const auto& up = model().uploads.begin()->second;
  EXPECT_TRUE(up.complete);
  for (int64_t i = 0; i < 5; ++i) {
    EXPECT_EQ(up.puts.at(i), 1) << "chunk " << i;
    EXPECT_EQ(up.chunks.at(i), area_uploads::sha256([&] {
                auto b = uploads::readRange(path, i * 4194304, 4194304);
                return std::string(b.begin(), b.end());
              }()));
  }
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/uploads").size(), 2u);
  EXPECT_EQ(fp.requests().size(), 2u + 5u + 1u);  // two starts, five chunks, one finish
}

// Below one means 4 MiB, a text is read as its number; a chunk size near the integer
// maximum is one chunk of the whole file (counting chunks must not overflow into sending
// nothing and still completing).
TEST_F(UploadsTest, ChunkSizesBelowOneAndNearTheMaximum) {
  signIn();
  const int64_t size = 4194304 + 10;
  const std::string file = makeFile(size);
  struct Row {
    nlohmann::json chunkSize;
    std::vector<size_t> sent;  // bytes of each chunk, in order
  };
  const int64_t max = std::numeric_limits<int64_t>::max();
  for (const Row& r : std::vector<Row>{{0, {4194304, 10}},
                                       {-1, {4194304, 10}},
                                       {"4194304", {4194304, 10}},
                                       {"1048576", {1048576, 1048576, 1048576, 1048576, 10}},
                                       {nullptr, {4194304, 10}},
                                       {max, {size_t(size)}},
                                       {max - 1, {size_t(size)}}}) {
    SCOPED_TRACE(r.chunkSize.dump());
    model().chunkSize = r.chunkSize;
    fp.clearRequests();
    run(uploads::uploadChunked(api, uploads::fileSource({.path = file, .fileName = "c", .kind = "file"})));
    std::vector<size_t> sent;
    for (const auto& q : fp.requests()) {
      if (q.method != "PUT") continue;
      sent.push_back(q.body.size());
      EXPECT_EQ(q.header("Content-Type"), "application/octet-stream");
    }
    EXPECT_EQ(sent, r.sent);
    EXPECT_EQ(fp.requests().back().method, "POST");
    EXPECT_EQ(fp.requests().back().path.ends_with("/complete"), true);
  }
}

// What the server already holds is neither read nor sent again, and progress still
// counts every chunk; reads may await and are taken one at a time, each when its chunk goes.
TEST_F(UploadsTest, HeldChunksAreSkippedAndReadsAwaited) {
  const fake::User me = signIn();
  const int64_t chunk = 4194304, size = 5 * chunk;
  area_uploads::Upload held;
  held.id = "up-held";
  held.userId = me.id;
  held.size = size;
  held.name = "v.mp4";
  held.kind = "video_source";
  held.purpose = "video";
  held.chunks = {{0, "x"}, {2, "x"}};
  model().uploads[held.id] = held;
  run(uploads::upload(api, memory("v.mp4", size)));
  using Range = std::pair<int64_t, int64_t>;
  EXPECT_EQ(reads, (std::vector<Range>{{chunk, chunk}, {3 * chunk, chunk}, {4 * chunk, chunk}}));
  EXPECT_EQ(progress, (std::vector<double>{0.2, 0.4, 0.6, 0.8, 1.0}));
  const auto& up = model().uploads.at("up-held");
  EXPECT_TRUE(up.complete);
  EXPECT_EQ(up.puts, (std::map<int64_t, int>{{1, 1}, {3, 1}, {4, 1}}));
}

// A read that fails ends the upload with its error: nothing after it is sent or retried.
TEST_F(UploadsTest, AFailedReadEndsTheUpload) {
  signIn();
  uploads::Source s = memory("v.mp4", 3 * 4194304);
  int calls = 0;
  auto inner = s.read;
  s.read = [&calls, inner](int64_t offset, int64_t length) -> Task<ApiClient::Bytes> {
    if (++calls == 2) throw ApiException(0, "读取失败");
    return inner(offset, length);
  };
  EXPECT_EQ(failure(uploads::upload(api, std::move(s))).message, "读取失败");
  EXPECT_EQ(calls, 2);
  size_t puts = 0;
  for (const auto& q : fp.requests()) puts += q.method == "PUT";
  EXPECT_EQ(puts, 1u);
  EXPECT_EQ(progress, (std::vector<double>{1.0 / 3}));
  EXPECT_FALSE(model().uploads.begin()->second.complete);
}

}  // namespace
