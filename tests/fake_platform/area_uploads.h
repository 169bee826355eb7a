// The fake platform's upload area: one-request media uploads, image uploads and the
// resumable chunk protocol; uploaded images are served at their addresses. Chunks are checked for their exact length and kept as a
// checksum, and every chunk request is counted, so tests can see what was resent.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_uploads {

struct Upload {
  std::string id;
  int64_t userId = 0;
  int64_t size = 0;
  std::string name, kind, purpose;
  std::map<int64_t, std::string> chunks;  // index → SHA-256 of its bytes
  std::map<int64_t, std::string> parts;   // index → its bytes, kept for chat media and video sources
  std::map<int64_t, int> puts;            // index → how many times it arrived
  bool complete = false;
};

struct Stored {
  int64_t id = 0;  // media ids are integers, whatever the purpose
  int64_t userId = 0;
  std::string kind = {}, purpose = {}, fileName = {};
  std::string sha256 = {};
  int64_t size = 0;
  std::string bytes = {};  // kept for image and chat uploads and video sources, served at their address
};

struct Model {
  // What the start reply names as "chunk_size" (any JSON, for the client's reading of it);
  // the chunks themselves are checked against it read the same way (below 1: 4 MiB).
  nlohmann::json chunkSize = 4194304;
  std::map<std::string, Upload> uploads;
  std::vector<Stored> media;   // single-request uploads and completed chunked ones
  std::vector<Stored> images;  // POST /upload
  // Hook: the next this many image uploads fail with 500 and a detail message.
  int failImages = 0;
};

std::string sha256(const std::string& bytes);
// The chunk size a start reply's "chunk_size" stands for: an integer or its text, below 1
// (or unreadable) 4 MiB.
int64_t effectiveChunk(const nlohmann::json& named);

}  // namespace area_uploads
