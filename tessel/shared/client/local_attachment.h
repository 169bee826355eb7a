// A local file to send in a chat: what the outbox reads and what another area (the share
// receiver) hands it, so neither needs the other's headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/client/api_client.h"

namespace chat {

// A local file to send: read from `path`, or from `bytes` when they are given.
struct LocalAttachment {
  std::string path = {};
  std::string kind = {};  // "photo", "video", "gif", "voice" or "file"
  std::string name = {};
  int64_t size = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t durationMs = 0;
  std::vector<int64_t> waveform = {};
  std::optional<ApiClient::Bytes> bytes = {};
};

}  // namespace chat
