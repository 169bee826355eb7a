// The fake platform's forum (/forum/v1) and the social follow graph (/social/v1/users/
// {uid}/follow, /followers, /following): posts with replies, quotes, reposts, likes,
// bookmarks, pins, polls and edits; timelines by cursor and by page; profiles; tags and
// search; settings, the published formula and mute words; view counts per post and viewer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"

namespace area_forum {

struct Post {
  std::string pid;
  int64_t authorId = 0;
  std::string text;
  nlohmann::json media = nlohmann::json::array();  // of {"url", "w", "h"}
  nlohmann::json card;                             // null or {"type", "id", ...}
  std::string quotePid, replyToPid;
  nlohmann::json poll;  // null or {"options": [texts], "minutes", "ends_at"}
  std::map<int64_t, int64_t> votes;  // voter → option
  std::string replyPolicy = "all";
  int64_t createdSec = 0;  // seconds since the epoch
  std::vector<nlohmann::json> edits;  // earlier versions, oldest first
  bool deleted = false;
  bool pinned = false;
  std::set<int64_t> likes, reposts, bookmarks;
  std::map<int64_t, int64_t> repostedAt;  // reposter → seconds
};

struct Model {
  std::map<std::string, Post> posts;
  std::vector<std::string> order;  // creation order
  std::map<int64_t, bool> personalize;
  std::map<int64_t, std::vector<std::string>> muteWords;
  std::map<std::string, std::set<std::string>> views;  // pid → "u<id>" / "d<device>"
  std::vector<nlohmann::json> reports;
  int64_t made = 0;
};

// "fp" and ten Base58 characters, one new id per call.
std::string newPid(fake::FakePlatform& p);
// A post by `author`, `minutesAgo` old; its id.
std::string addPost(fake::FakePlatform& p, int64_t author, const std::string& text,
                    const std::string& replyToPid = "", int minutesAgo = 0);
// The post as the server sends it to `viewer`.
nlohmann::json postJson(fake::FakePlatform& p, const std::string& pid, std::optional<int64_t> viewer, int depth = 0);

}  // namespace area_forum
