// Media files to the platform: up to 8 MiB in one multipart request, larger files in
// resumable chunks (the server says which chunks it already holds; only the others are
// sent, one after another, each read from the file when it is sent).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/task.h"
#include "shared/client/api_client.h"

namespace uploads {

inline constexpr int64_t kSingleLimit = 8388608;      // a file of exactly 8 MiB goes in one request
inline constexpr int64_t kDefaultChunkSize = 4194304;  // when the server names none (or below 1)

// (index + 1) / number of chunks, after each chunk sent or skipped.
using Progress = std::function<void(double)>;

struct FileUpload {
  std::string path = {};  // the local file
  std::string fileName = {};  // the name the server keeps
  std::string kind = {};
  std::string purpose = "chat";
  ApiClient::Duration singleTimeout = ApiClient::kMediaTimeout;
  Progress progress = {};
};

// The chunk protocol: start, the missing chunks, complete. Returns the stored media object.
Task<ApiClient::Json> uploadChunked(ApiClient& api, FileUpload file);

// One request up to kSingleLimit bytes, chunks above. Returns the stored media object.
Task<ApiClient::Json> uploadFile(ApiClient& api, FileUpload file);

// The byte range [offset, offset + length) of a file (shorter at its end).
ApiClient::Bytes readRange(const std::string& path, int64_t offset, int64_t length);

}  // namespace uploads
