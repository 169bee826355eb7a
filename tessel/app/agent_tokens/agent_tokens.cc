/*
 * Turns token replies from the server into texts for the page, and runs the page's requests.
 * load() keeps its result in tokens_ or error_ and emits changed, while failures of the other
 * requests go out through snack. Reads use api_, which is bound to the state's cancel scope;
 * issuing and revoking use root_, so that scope does not cut off a write already under way. The
 * state's coroutines hold self across their awaits and ask mounted() before they store or emit
 * anything.
 */
#include "app/agent_tokens/agent_tokens.h"

#include <algorithm>
#include <cmath>

#include "runtime/text.h"
#include "shared/client/api_config.h"
#include "shared/client/api_errors.h"
#include "shared/models/lenient.h"

namespace agent_tokens {

const std::vector<Scope>& scopes() {
  static const std::vector<Scope> table = {
      {"order", "点餐", "找店、比价、创建待支付订单;付不了款,付款在 App 里你自己点"},
      {"video", "发视频", "把电脑上的视频投成稿件、提交审核,停在「审核中」,审核由平台的人做;删不了稿,不能点赞评论"},
  };
  return table;
}

namespace {

// dump() would put quotes around a string, so strings are taken as they are; the number 404
// becomes "404".
std::string textOf(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace

// An empty list counts as a missing one and falls through to the next source. With scopes
// ["order", "x"] and no labels the result is "点餐" and "x": a key the table lacks is shown raw.
std::vector<std::string> scopeLabelsOf(const Json& token) {
  std::vector<std::string> out;
  if (const Json& labels = lenient::list(token, "scope_labels"); !labels.empty()) {
    for (const Json& l : labels) out.push_back(textOf(l));
    return out;
  }
  if (const Json& keys = lenient::list(token, "scopes"); !keys.empty()) {
    for (const Json& k : keys) {
      const std::string key = textOf(k);
      auto row = std::find_if(scopes().begin(), scopes().end(), [&](const Scope& s) { return key == s.key; });
      out.push_back(row == scopes().end() ? key : row->label);
    }
    return out;
  }
  return {"点餐"};
}

bool revoked(const Json& token) { return lenient::flag(token, "revoked"); }

std::string usageLine(const Json& token) {
  if (revoked(token)) return "已吊销";
  std::string at = lenient::textOr(token, "last_used_at");
  if (at.empty()) return "还没有被使用过";
  // Cuts "YYYY-MM-DDTHH:MM:SSZ" after the minutes and then blanks the T. The time is shown in the
  // zone it was sent in.
  at = at.substr(0, 16);
  if (const size_t t = at.find('T'); t != std::string::npos) at[t] = ' ';
  return "最近使用 " + at;
}

std::string plainNote(const std::string& note) {
  std::string out;
  for (size_t i = 0; i < note.size(); ++i) {
    // The extra ++i and the loop's own step skip both stars, so "a**b**" gives "ab" and a single
    // "*" stays. At the last character compare() sees one character against two, which never
    // match.
    if (note.compare(i, 2, "**") == 0) {
      ++i;
      continue;
    }
    out += note[i];
  }
  return out;
}

std::string mcpConfig(const std::string& token) {
  Json env = Json::object();
  env["CORVANE_API"] = api_config::apiOrigin();
  env["CORVANE_AGENT_TOKEN"] = token;
  Json server = Json::object();
  server["command"] = "python3";
  // The page's help text quotes this same placeholder path, so the two must change together.
  server["args"] = Json::array({"/绝对路径/server.py"});
  server["env"] = std::move(env);
  Json doc = Json::object();
  doc["mcpServers"] = Json::object({{"corvane", std::move(server)}});
  return doc.dump(2);
}

void IssueForm::tick(const std::string& key, bool on) {
  // Erasing first keeps a key in the list at most once, even when it is ticked twice.
  std::erase(ticked, key);
  if (on) ticked.push_back(key);
}

bool IssueForm::ticks(const std::string& key) const { return std::find(ticked.begin(), ticked.end(), key) != ticked.end(); }

std::string IssueForm::sentName() const { return text::trim(name); }

std::vector<std::string> IssueForm::sentKeys() const {
  std::vector<std::string> out;
  // Walking the table, not the ticked list, makes the order independent of the clicks: "video"
  // ticked before "order" is still sent second.
  for (const Scope& s : scopes())
    if (ticks(s.key)) out.push_back(s.key);
  return out;
}

std::vector<ActivityRow> activityRows(const Json& reply) {
  std::vector<ActivityRow> out;
  for (const Json& item : lenient::list(reply, "items")) {
    if (out.size() == 30) break;
    ActivityRow r;
    const std::string at = lenient::textOr(item, "at");
    // The length check keeps substr() from throwing on a text shorter than the offset; such a row
    // has no time.
    r.time = at.size() > 11 ? at.substr(11, 5) : "";
    r.call = lenient::textOr(item, "method") + " " + lenient::textOr(item, "path");
    const Json& status = lenient::at(item, "status");
    r.status = status.is_null() ? "" : textOf(status);
    // Only an integer status can mark a row as failed: 399 does not, 400 does, and a status sent
    // as text is shown but not judged.
    r.failed = status.is_number_integer() && status.get<int64_t>() >= 400;
    out.push_back(std::move(r));
  }
  return out;
}

std::string guideUrl() { return KV_AGENT_GUIDE_URL; }

std::string guideFailure() { return std::string("没能打开浏览器。说明在开源仓库") + " " + KV_AGENT_REPO_NAME + " " + "的 mcp-server/README.md"; }

AgentTokensState::AgentTokensState(ApiClient& client) : root_(client), api_(client.within(cancelScope())) {}

Task<void> AgentTokensState::load() {
  auto self = shared_from_this();
  try {
    Task<std::vector<Json>> call = api_.agentTokens();
    std::vector<Json> list = co_await std::move(call);
    if (!mounted()) co_return;
    tokens_ = std::move(list);
    error_.clear();
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    if (!mounted()) co_return;
    // tokens_ is left alone, so a failed reload keeps the earlier list on screen beneath the
    // error.
    error_ = api_errors::messageOf(std::current_exception(), api_errors::kOther);
  }
  changed.emit();
}

namespace {

Task<Json> create(ApiClient& client, std::string name, std::vector<std::string> keys) {
  Task<Json> call = client.createAgentToken(std::move(name), std::move(keys));
  co_return co_await std::move(call);
}

Task<void> revokeOn(ApiClient& client, int64_t id) {
  Task<Json> call = client.revokeAgentToken(id);
  co_await std::move(call);
}

Task<Json> activityOn(ApiClient& client) {
  Task<Json> call = client.agentActivity();
  co_return co_await std::move(call);
}

}  // namespace

Task<std::optional<Issued>> AgentTokensState::issue(IssueForm form) {
  auto self = shared_from_this();
  if (!form.canIssue()) co_return std::nullopt;
  try {
    Task<Json> call = create(root_, form.sentName(), form.sentKeys());
    const Json reply = co_await std::move(call);
    // Without a page there is no dialog to show the token in, so the reply is dropped.
    if (!mounted()) co_return std::nullopt;
    Issued out;
    out.token = lenient::textOr(reply, "token");
    out.note = lenient::textOr(reply, "note");
    out.labels = scopeLabelsOf(reply);
    co_return out;
  } catch (...) {
    if (mounted()) snack.emit(api_errors::messageOf(std::current_exception(), api_errors::kOther));
  }
  co_return std::nullopt;
}

Task<bool> AgentTokensState::revoke(int64_t id) {
  auto self = shared_from_this();
  try {
    Task<void> call = revokeOn(root_, id);
    co_await std::move(call);
  } catch (...) {
    if (mounted()) snack.emit(api_errors::messageOf(std::current_exception(), api_errors::kOther));
    co_return false;
  }
  // False here does not mean the token is still valid: the server has accepted the revocation, but
  // the page has gone.
  if (!mounted()) co_return false;
  // load() reports its own errors through error_, so a failed reload still returns true.
  Task<void> reload = load();
  co_await std::move(reload);
  co_return true;
}

Task<std::optional<Json>> AgentTokensState::activity() {
  auto self = shared_from_this();
  try {
    Task<Json> call = activityOn(api_);
    Json reply = co_await std::move(call);
    // The reply goes straight to the caller and is not stored; cancellation ends in none, without
    // a toast.
    if (mounted()) co_return reply;
  } catch (const Cancelled&) {
  } catch (...) {
    if (mounted()) snack.emit(api_errors::messageOf(std::current_exception(), api_errors::kOther));
  }
  co_return std::nullopt;
}

}  // namespace agent_tokens
