// The fake platform's devices and agents: the account's QR sign-ins (login devices, kept
// in area_auth's model with the sessions that make them) and the tokens of outside AI
// assistants with what they did. Only the caller's own records are seen or touched, and a
// removed device's or revoked agent's token answers 401 from then on.
#pragma once

#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_devices {

struct AgentToken {
  int64_t id = 0;
  int64_t userId = 0;
  std::string name;
  nlohmann::json scopes = nlohmann::json::array();
  int days = 0;
  bool revoked = false;
  std::string lastUsedAt;
  std::string token;  // the secret, a live bearer until revoked
};

struct AgentCall {
  int64_t tokenId = 0;
  int64_t userId = 0;
  std::string at, method, path;
  int status = 200;
};

struct Model {
  std::vector<AgentToken> tokens;
  std::vector<AgentCall> activity;  // newest first
};

// The note of a create reply and of the activity reply.
inline constexpr const char* kIssueNote = "令牌只显示这一次,**关掉就再也看不到了**。丢了就吊销它,再签发一个。";
inline constexpr const char* kActivityNote = "只列最近 7 天的调用。付款、退款、改地址这类请求助手发不出去。";

// A token as the list answers it.
nlohmann::json tokenJson(const AgentToken& t);

}  // namespace area_devices
