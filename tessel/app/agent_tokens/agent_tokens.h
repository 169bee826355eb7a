// Tokens for outside AI assistants, apart from their page: the scope table, the texts of
// a token's card, the issue form, the activity rows, the MCP client configuration shown
// with a new token, and the page's loads and writes. A new token is a secret: it is
// handed to the show-once dialog and kept nowhere, and nothing here logs it.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

namespace agent_tokens {

using Json = ApiClient::Json;

struct Scope {
  const char* key;
  const char* label;
  const char* description;
};
// In the order the issue dialog lists them and sends them.
const std::vector<Scope>& scopes();

// The labels of a token's scopes: "scope_labels", else "scopes" through the table, else "点餐".
std::vector<std::string> scopeLabelsOf(const Json& token);
// "已吊销", "最近使用 YYYY-MM-DD HH:MM" or "还没有被使用过".
std::string usageLine(const Json& token);
bool revoked(const Json& token);
// The server's note without its "**" marks.
std::string plainNote(const std::string& note);
// The configuration for the user's MCP client, pretty-printed with two spaces.
std::string mcpConfig(const std::string& token);

// The issue dialog's choices.
struct IssueForm {
  static constexpr int kNameLimit = 40;
  std::string name;
  std::vector<std::string> ticked{"order"};
  void tick(const std::string& key, bool on);
  bool ticks(const std::string& key) const;
  bool canIssue() const { return !ticked.empty(); }
  // The name trimmed, and the ticked keys in table order.
  std::string sentName() const;
  std::vector<std::string> sentKeys() const;
};

struct ActivityRow {
  std::string time;  // characters 12 to 16 of "at"
  std::string call;  // method and path
  std::string status;
  bool failed = false;  // from 400 up
};
// The first 30 items of an activity reply.
std::vector<ActivityRow> activityRows(const Json& reply);

// What a new token's dialog shows; dropped when it closes.
struct Issued {
  std::string token, note;
  std::vector<std::string> labels;
};

// The guide of the MCP server and, for the toast when it cannot open, its repository.
std::string guideUrl();
std::string guideFailure();

class AgentTokensState : public ScreenState {
 public:
  explicit AgentTokensState(ApiClient& client);

  const std::optional<std::vector<Json>>& tokens() const { return tokens_; }
  const std::string& error() const { return error_; }

  Task<void> load();
  // None on failure (the page then shows the toast this emitted).
  Task<std::optional<Issued>> issue(IssueForm form);
  Task<bool> revoke(int64_t id);
  Task<std::optional<Json>> activity();

  sigc::signal<void(const std::string&)> snack;

 private:
  ApiClient& root_;
  ApiClient api_;
  std::optional<std::vector<Json>> tokens_;
  std::string error_;
};

}  // namespace agent_tokens
