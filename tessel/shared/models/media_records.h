// The records and labels the video, music and forum pages share: one page of a list, a
// user card, relative times, durations and counts. Read leniently, GTK-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/models/chat_lenient.h"

namespace video {

using Json = chat::lenient::Json;
using WallTime = chat::lenient::WallTime;

// One page of a list: the items in server order, whether more follow, the cursor of the
// next page, and the whole reply for extra keys (empty where the call does not pass it).
template <class T>
struct VPage {
  std::vector<T> items;
  bool hasMore = false;
  std::optional<std::string> nextCursor;
  Json raw = Json::object();
};

// A user card.
struct VPerson {
  int64_t id = 0;
  std::string name;
  std::optional<std::string> username;  // strict: a text or null
  std::string avatar;
  std::string bio;
  int64_t fans = 0;
  int64_t videos = 0;
  bool followed = false;
  std::optional<WallTime> since;

  static VPerson fromJson(const Json& v);
  // The card after a follow: `followed` replaced, `fans` only when given.
  VPerson copyWith(bool followed, std::optional<int64_t> fans = std::nullopt) const;
};

}  // namespace video

namespace models {

// A short relative time against the local clock: "刚刚", "5 分钟前", "3 小时前", "昨天",
// "3-7" this year, "2024-3-7" before; "" for no time.
std::string vAgo(const std::optional<video::WallTime>& t);
// "3:07" under an hour, "1:02:03" from an hour on.
std::string vDuration(int64_t ms);
// "9999", "1.2万", "356万", "1.2亿".
std::string vCount(int64_t n);

}  // namespace models
