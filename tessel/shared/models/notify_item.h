// One item of the interaction inbox, as the video, music and forum pages and the chat
// list's inbox row read it. GTK-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/models/media_records.h"

namespace video {

struct NotifyItem {
  int64_t id = 0;
  std::string kind, title, text;
  std::optional<VPerson> actor;
  std::vector<VPerson> actors;
  int64_t count = 1;  // how many events the item merges, at least 1
  std::optional<Json> video, comment, post, track, release;
  Json data = Json::object();
  bool read = false;
  std::optional<WallTime> createdAt, updatedAt;

  static NotifyItem fromJson(const Json& v);
  std::string vid() const;
  std::string pid() const;
  std::string tid() const;
  std::string rid() const;
  // None when there is no comment, it was deleted, or it has no id.
  std::optional<int64_t> commentId() const;
};

}  // namespace video
