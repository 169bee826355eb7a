// The local model's settings on this device and its one request, against a loopback
// chat-completions server.
#include <gtest/gtest.h>

#include <optional>

#include "ai_fixture.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "runtime/text.h"

namespace {

using fake::ModelServer;

// Each test gets the fixture's in-memory secret store and its own loopback model; the helpers run
// the coroutines to their end, so tests read as plain calls.
class LocalModelTest : public AiTest {
 protected:
  LocalModel load() { return test_loop::await(LocalModel::load(prefs::instance())); }
  Completion ask(const LocalModel& m, std::string prompt = "你好", std::string system = "") {
    return test_loop::await(m.complete(std::move(prompt), std::move(system)), std::chrono::seconds(30));
  }
  LocalModel here(const std::string& key = "") { return LocalModel(model.endpoint(), "m1", key); }
  // The stored text itself and not the parsed model, so tests can compare exactly what was
  // written.
  std::optional<std::string> pref() { return prefs::instance().getString(LocalModel::kPrefKey); }
};

// What load makes of each stored text, with and without a Secret Service; a text it
// cannot read is logged by our own words, never its content (it may hold an old key).
TEST_F(LocalModelTest, LoadTakesWhatItCanAndMovesAnOldKey) {
  // One stored text and what a load should make of it. A default model in want means nothing
  // usable was read.
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool secure;
    LocalModel want;
    std::optional<std::string> prefAfter;  // none: as stored
    bool logsFailure;
  };
  // The unreadable texts carry a made-up key, so the log check below has something to find if
  // content leaks. The trimmed case includes an ideographic space, and its stored text stays
  // untrimmed: loading alone doesn't tidy the preference.
  const Case cases[] = {
      {"missing", std::nullopt, true, {}, std::nullopt, false},
      {"empty", "", true, {}, std::nullopt, false},
      {"not JSON", "sk-old-secret {", true, {}, std::nullopt, true},
      {"not an object", R"(["sk-old-secret"])", true, {}, std::nullopt, true},
      {"a member not text", R"({"endpoint":7,"model":"sk-old-secret"})", true, {}, std::nullopt, true},
      {"trimmed", R"({"endpoint":" http://127.0.0.1:11434/v1 ","model":"\u3000qwen "})", true,
       LocalModel("http://127.0.0.1:11434/v1", "qwen", ""), std::nullopt, false},
      {"old key, secure store", R"({"endpoint":"http://h/v1","model":"m","api_key":"sk-old-secret"})", true,
       LocalModel("http://h/v1", "m", "sk-old-secret"), R"({"endpoint":"http://h/v1","model":"m"})", false},
      {"empty old key, secure store", R"({"endpoint":"http://h/v1","model":"m","api_key":""})", true,
       LocalModel("http://h/v1", "m", ""), R"({"endpoint":"http://h/v1","model":"m"})", false},
      {"old key, no secure store", R"({"endpoint":"http://h/v1","model":"m","api_key":"sk-old-secret"})", false,
       LocalModel("http://h/v1", "m", "sk-old-secret"), std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    secrets::useMemoryService(c.secure);
    // Exactly one of the two is on in each case: the in-memory service, or the fallback for a
    // device without one.
    secrets::forceFallback(!c.secure);
    if (c.stored) prefs::instance().setString(LocalModel::kPrefKey, *c.stored);
    else prefs::instance().remove(LocalModel::kPrefKey);
    // The captured log grows through all cases, so only lines from this index on belong to the
    // current one.
    const size_t linesBefore = logLines().size();
    EXPECT_EQ(load(), c.want);
    // The preference is rewritten only where an old key field could be taken out with a secure
    // store present. Otherwise it stays byte for byte, even when unreadable, and without a secure
    // store the old key stays too so that it isn't lost.
    EXPECT_EQ(pref(), c.prefAfter ? c.prefAfter : c.stored);
    if (c.secure && c.prefAfter && !c.want.apiKey().empty()) {
      EXPECT_EQ(secrets::read(LocalModel::kPrefKey), (secrets::Fields{{"api_key", "sk-old-secret"}}));
      // The preference no longer has the key by now, so this second load can only get it from the
      // secure store.
      EXPECT_EQ(load(), c.want) << "the moved key is read back from the secure store";
    }
    const auto lines = logLines();
    bool failed = false;
    for (size_t i = linesBefore; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find("sk-old-secret"), std::string::npos) << lines[i];
      // A starts-with test: rfind from position 0 matches only at the very beginning.
      failed = failed || lines[i].rfind("读本机模型配置失败:", 0) == 0;
    }
    EXPECT_EQ(failed, c.logsFailure);
  }
}

TEST_F(LocalModelTest, SaveKeepsTheKeyOutOfThePreferenceFile) {
  auto& store = prefs::instance();
  // Endpoint and model are trimmed, but the key keeps its spaces and the endpoint its trailing
  // slash.
  test_loop::await(LocalModel(" http://h/v1/ ", " m ", " sk-new ").save(store));
  EXPECT_EQ(pref(), R"({"endpoint":"http://h/v1/","model":"m"})");
  EXPECT_EQ(secrets::read(LocalModel::kPrefKey), (secrets::Fields{{"api_key", " sk-new "}}));
  EXPECT_EQ(load(), LocalModel("http://h/v1/", "m", " sk-new "));

  // An empty key leaves no entry.
  test_loop::await(LocalModel("http://h/v1", "m", "").save(store));
  // No entry at all, as opposed to an entry holding an empty key.
  EXPECT_EQ(secrets::read(LocalModel::kPrefKey), std::nullopt);

  // Without a Secret Service the key lasts for the run only: nothing is written.
  withoutSecureStore();
  test_loop::await(LocalModel("http://h/v1", "m", "sk-run-only").save(store));
  EXPECT_EQ(pref(), R"({"endpoint":"http://h/v1","model":"m"})");
  // A new load in the same run still finds the key, though the preference text above doesn't have
  // it.
  EXPECT_EQ(load().apiKey(), "sk-run-only");
  // Every key in this test contains this prefix, so one search of the file on disk, and one of
  // each log line, covers them all.
  EXPECT_EQ(prefsFile().find("sk-"), std::string::npos);
  for (const auto& line : logLines()) EXPECT_EQ(line.find("sk-"), std::string::npos) << line;
}

TEST_F(LocalModelTest, RequestGoesToTheEndpointWithOnlyItsOwnHeaders) {
  const std::string base = model.origin();
  struct Case {
    // One trailing slash is dropped before the path is appended, and only one: "/v1/" gives
    // "/v1/chat/completions", while "/v1//" keeps a slash and gives "/v1//chat/completions".
    std::string endpoint, path;
  } urls[] = {{base + "/v1", "/v1/chat/completions"},
              {base + "/v1/", "/v1/chat/completions"},
              {base + "/v1//", "/v1//chat/completions"}};
  for (const auto& c : urls) {
    ask(LocalModel(c.endpoint, "m1", ""));
    EXPECT_EQ(model.requests().back().path, c.path) << c.endpoint;
  }

  ask(here(), "说点什么");
  const fake::RecordedRequest& plain = model.requests().back();
  EXPECT_EQ(plain.method, "POST");
  EXPECT_EQ(plain.header("content-type"), "application/json");
  EXPECT_EQ(plain.header("authorization"), std::nullopt);
  // Without a system text there is no system message at all, not one with empty content.
  EXPECT_EQ(plain.body, R"({"model":"m1","messages":[{"role":"user","content":"说点什么"}],"max_tokens":600,"temperature":0.9})");
  // The server is the user's own and not the platform's, so neither the app's X- headers nor the
  // signed-in user's token may reach it.
  for (const auto& [name, value] : plain.headers) {
    EXPECT_EQ(name.find("X-"), std::string::npos) << name;
    EXPECT_EQ(value.find(*api.token()), std::string::npos) << name;
  }

  // From here on the fake refuses a request without this key, so the empty error below shows that
  // the key was sent and accepted.
  model.requiredKey = "sk-1";
  const Completion keyed = ask(here("sk-1"), "P", "S");
  EXPECT_EQ(keyed.error, "");
  EXPECT_EQ(model.requests().back().header("authorization"), "Bearer sk-1");
  EXPECT_EQ(model.requests().back().body,
            R"({"model":"m1","messages":[{"role":"system","content":"S"},{"role":"user","content":"P"}],"max_tokens":600,"temperature":0.9})");
  // Only the beginning is compared, as the reply's body follows the status.
  EXPECT_EQ(ask(here("sk-wrong")).error.rfind("HTTP 401 ", 0), 0u);
}

TEST_F(LocalModelTest, RequestsInARowShareOneConnection) {
  // Each round builds a new LocalModel, so the connection must outlive the single object for the
  // count to stay at one.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ask(here()).error, "");
  EXPECT_EQ(model.requests().size(), 3u);
  EXPECT_EQ(model.connections(), 1u);
}

TEST_F(LocalModelTest, RepliesBecomeTextOrAReason) {
  // The error keeps 120 UTF-16 units of the body: the 100 x, the four Chinese characters and 16 y.
  // Those characters take three bytes each, so a cut by bytes would end at a different place.
  const std::string longBody = std::string(100, 'x') + "错误详情" + std::string(200, 'y');
  // The bytes are not UTF-8; the charset in the content type has to be used to read them.
  const ModelServer::Script gbk = ModelServer::raw(500, "\xb7\xfe\xce\xf1\xc6\xf7\xb4\xed\xce\xf3", "text/plain; charset=GBK");
  const ModelServer::Script empty = ModelServer::raw(200, R"({"choices":[],"id":"x"})");
  struct Case {
    const char* name;
    ModelServer::Script reply;
    Completion want;
  };
  const Case cases[] = {
      {"curly quotes", ModelServer::answer("  “今天晴。”  "), {"", "今天晴。"}},
      {"white space", ModelServer::answer(" \n\t "), {"模型回了空", ""}},
      {"no content", ModelServer::raw(200, R"({"choices":[{"message":{}}]})"), {"模型回了空", ""}},
      {"empty choices", empty, {std::string("模型回的形状不对:") + R"({"choices":[],"id":"x"})", ""}},
      {"500 with a long body", ModelServer::raw(500, longBody), {"HTTP 500 " + text::substringUtf16(longBody, 0, 120), ""}},
      {"GBK error text", gbk, {"HTTP 500 服务器错误", ""}},
  };
  // One reply is queued per question. Error and text are both compared, since a failed completion
  // must carry no text and a good one no error.
  for (const Case& c : cases) {
    model.push(c.reply);
    const Completion got = ask(here());
    EXPECT_EQ(got.error, c.want.error) << c.name;
    EXPECT_EQ(got.text, c.want.text) << c.name;
  }
  // One character over the limit of 400; the rest is cut and it is not treated as an error.
  model.push(ModelServer::answer(std::string(401, 'a')));
  EXPECT_EQ(ask(here()).text, std::string(400, 'a'));

  // Failures below the reply's shape come back as a text of ours, never as a throw nor
  // as a library's or parser's own (English) text.
  const std::pair<ModelServer::Script, std::string> broken[] = {
      {ModelServer::raw(200, "not json"), "回复不是 JSON"},
      {ModelServer::raw(200, R"([1,2])"), "回复不是 JSON 对象"},
      {ModelServer::raw(200, R"({"choices":"x"})"), "\"choices\" 不是列表"},
      {ModelServer::raw(200, R"({"choices":[{"message":{"content":5}}]})"), "\"content\" 不是文本"},
      {ModelServer::raw(200, "{\"choices\":[{\"message\":{\"content\":\"\xff\"}}]}"), "回复不是 UTF-8"}};
  // Each reply has status 200, so it is the body alone that makes the completion fail.
  for (const auto& [reply, why] : broken) {
    model.push(reply);
    const Completion got = ask(here());
    EXPECT_EQ(got.error, why) << reply.body;
    EXPECT_EQ(got.text, "") << reply.body;
  }
  // The unclosed bracket makes the address itself invalid, and the message shows it with the path
  // already appended. A closed port and a scheme other than HTTP both read as not reachable.
  const std::pair<const char*, std::string> unreachable[] = {
      {"http://127.0.0.1:1/v1", "连不上本机模型,看看地址对不对、它开着没有"},
      {"http://[::1/v1", "地址不对:http://[::1/v1/chat/completions"},
      {"ftp://127.0.0.1:1/v1", "连不上本机模型,看看地址对不对、它开着没有"}};
  for (const auto& [endpoint, why] : unreachable) EXPECT_EQ(ask(LocalModel(endpoint, "m", "")).error, why) << endpoint;
  // JSON text has to be Unicode, so such a prompt ends in an error of its own.
  EXPECT_EQ(ask(here(), "\xff").error, "要问的话不是 UTF-8 文本");
  EXPECT_EQ(ask(LocalModel("", "m", "")).error, "还没填本机模型的地址和模型名");
  // A model name of only spaces is trimmed to nothing and counts as not filled in.
  EXPECT_EQ(ask(LocalModel("http://h/v1", " ", "")).error, "还没填本机模型的地址和模型名");
}

// A redirect is not followed: the key never reaches the host it points to.
TEST_F(LocalModelTest, RedirectIsNotFollowed) {
  // A second server as the redirect's target: its empty request list proves that nothing was sent
  // there, with or without the key.
  ModelServer other;
  model.push(ModelServer::redirect(other.endpoint() + "/chat/completions"));
  const Completion got = ask(here("sk-1"));
  EXPECT_EQ(got.error.rfind("HTTP 302", 0), 0u) << got.error;
  EXPECT_TRUE(other.requests().empty());
}

TEST_F(LocalModelTest, GivesUpAfterNinetySeconds) {
  test_loop::VirtualClock clock;
  model.push(ModelServer::hold());
  // Shared with the detached coroutine, so the place it writes to stays alive even if the test
  // returns early on a failed assertion.
  auto done = std::make_shared<std::optional<Completion>>();
  // Model and result are parameters and not captures: a coroutine keeps its parameters in its own
  // frame, while captures live in the lambda object.
  auto run = [](LocalModel m, std::shared_ptr<std::optional<Completion>> out) -> Task<void> {
    *out = co_await m.complete("你好");
  };
  detach(run(here(), done));
  // The clock may move only after the request has arrived, so that the whole wait is spent on a
  // silent server.
  ASSERT_TRUE(test_loop::runUntil([&] { return model.held() == 1; }));
  const test_loop::Steps coarse{std::chrono::seconds(10), std::chrono::milliseconds(2), std::chrono::milliseconds(20)};
  // At 89 seconds there is no result yet; two more make 91 and cross the limit.
  test_loop::advance(std::chrono::seconds(89), coarse);
  EXPECT_FALSE(done->has_value());
  test_loop::advance(std::chrono::seconds(2), coarse);
  ASSERT_TRUE(test_loop::runUntil([&] { return done->has_value(); }));
  EXPECT_EQ((*done)->error, "本机模型 90 秒没有回话");
}

// Needs no fixture, as these are static functions on plain strings. Outer spaces go first, then
// each kind of mark gets one turn, the curly quotes before the corner brackets. So brackets inside
// curly quotes lose both pairs, while curly quotes inside brackets stay, their turn having passed.
// A pair with nothing between is left alone.
TEST(LocalModelClean, MarksOnceEachInOrderAndCutsAt400Units) {
  const std::string emoji = "\U0001F600";
  const std::pair<std::string, std::string> cases[] = {
      {"  答案  ", "答案"},
      {"“\"好\"”", "好"},
      {"「“好”」", "“好”"},
      {"“「好」”", "好"},
      {"\"\"", "\"\""},
      {"“”", "“”"},
      {"“ 好 ”", "好"},
      {"「好」", "好"},
      {std::string(400, 'a'), std::string(400, 'a')},
      {std::string(401, 'a'), std::string(400, 'a')},
      // A character of two units across the cut is left out whole.
      {std::string(399, 'a') + emoji + "b", std::string(399, 'a')},
  };
  for (const auto& [in, want] : cases) {
    const std::string got = LocalModel::clean(in);
    EXPECT_EQ(got, want) << in;
    // The cut counts UTF-16 units but the string holds bytes, so this checks that it never lands
    // inside a character.
    EXPECT_TRUE(g_utf8_validate(got.data(), static_cast<gssize>(got.size()), nullptr));
  }
  // The same rule with a limit of 120 units: 119 letters leave room for one, the emoji needs two,
  // so it is dropped whole.
  EXPECT_EQ(LocalModel::_head(std::string(119, 'a') + emoji + "b"), std::string(119, 'a'));
  EXPECT_EQ(LocalModel::_head("短"), "短");
  EXPECT_EQ(LocalModel::_utf8("\xc4\xe3\xba\xc3", "GB2312"), "你好");
  EXPECT_EQ(LocalModel::_utf8("caf\xe9", ""), "café");
}

}  // namespace
