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
  std::map<int64_t, int> puts;            // index → how many times it arrived
  bool complete = false;
};

struct Stored {
  std::string id = {};
  int64_t userId = 0;
  std::string kind = {}, purpose = {}, fileName = {};
  std::string sha256 = {};
  int64_t size = 0;
  std::string bytes = {};  // kept for image uploads, served at their address
};

struct Model {
  int64_t chunkSize = 4194304;  // what the start reply names
  std::map<std::string, Upload> uploads;
  std::vector<Stored> media;   // single-request uploads and completed chunked ones
  std::vector<Stored> images;  // POST /upload
  // Hook: the next this many image uploads fail with 500 and a detail message.
  int failImages = 0;
};

std::string sha256(const std::string& bytes);

}  // namespace area_uploads
