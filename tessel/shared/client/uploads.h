// Media to the platform: up to 8 MiB in one multipart request, more in resumable chunks
// (the server says which chunks it already holds; only the others are sent, one after
// another, each read from its source when it is sent). A source is read by byte ranges,
// so a file, bytes in memory or a stream that has to be awaited all upload the same way.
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

// Bytes [offset, offset + length) of a source (shorter only at its end); may await. A
// failed read fails the upload as it is.
using RangeReader = std::function<Task<ApiClient::Bytes>(int64_t offset, int64_t length)>;

struct Source {
  int64_t size = 0;
  std::string fileName = {};  // the name the server keeps
  std::string kind = {};
  std::string purpose = "chat";
  RangeReader read = {};
  ApiClient::Duration singleTimeout = ApiClient::kMediaTimeout;
  Progress progress = {};  // also 1.0 once a single request is done
};

struct FileUpload {
  std::string path = {};  // the local file
  std::string fileName = {};  // the name the server keeps
  std::string kind = {};
  std::string purpose = "chat";
  ApiClient::Duration singleTimeout = ApiClient::kMediaTimeout;
  Progress progress = {};
};

// The chunk protocol: start, the missing chunks, complete. Returns the stored media object.
Task<ApiClient::Json> uploadChunked(ApiClient& api, Source source);

// One request up to kSingleLimit bytes, chunks above. Returns the stored media object.
Task<ApiClient::Json> upload(ApiClient& api, Source source);

// A file as a source read through readRange; its size is taken now (a file that cannot
// be read fails here as an ApiException).
Source fileSource(FileUpload file);
// upload() of a file.
Task<ApiClient::Json> uploadFile(ApiClient& api, FileUpload file);

// The byte range [offset, offset + length) of a file (shorter at its end).
ApiClient::Bytes readRange(const std::string& path, int64_t offset, int64_t length);

}  // namespace uploads
