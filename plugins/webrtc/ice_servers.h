// The server's ICE list, as a browser takes it, turned into what webrtcbin takes.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ice_servers {

struct Translated {
  std::optional<std::string> stun;  // "stun://host:port": webrtcbin takes one
  std::vector<std::string> turn;    // "turn(s)://user:pass@host:port[?transport=..]"
};

// Entries are {"urls": text or list, "username"?, "credential"?} ("url" also read).
// The first stun: URL becomes the STUN server; every turn:/turns: URL with a user
// name and credential a TURN server. Anything else is skipped.
Translated translate(const nlohmann::json& iceServers);

}  // namespace ice_servers
