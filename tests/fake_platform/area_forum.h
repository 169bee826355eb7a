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
  std::string hiddenReason;  // "removed", "blocked", …: sent as an unavailable post
  std::string why;           // the recommended timeline's "why"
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
  std::set<std::string> appeals;  // pids appealed once
  std::map<int64_t, std::string> usernames, avatars;  // uid → username / picture path
  std::map<std::string, std::string> pictures;        // generated media by name
  std::map<int64_t, std::string> bios;                // uid → profile text
  std::map<int64_t, int64_t> extraFans;               // fans beyond the follow graph's
  bool settingsAnswerOpposite = false;                // PUT settings answers the other value
  nlohmann::ordered_json formulaReply;                // null: the published formula
  std::string wordsShape = "items";                   // mute-word replies: "items", "list", else a bare object
  int64_t made = 0;
};

// "fp" and ten Base58 characters, one new id per call.
std::string newPid(fake::FakePlatform& p);
// A post by `author`, `minutesAgo` old; its id.
std::string addPost(fake::FakePlatform& p, int64_t author, const std::string& text,
                    const std::string& replyToPid = "", int minutesAgo = 0);
// A generated picture's path: a PNG of `w` × `h` in `hue`, made when first fetched.
std::string picturePath(int w, int h, int hue);
// A picture path that answers 404.
inline constexpr const char* kBrokenPicture = "/forum/v1/media/missing.png";

// Whether `viewer` may reply to the post under its policy.
bool mayReplyTo(fake::FakePlatform& p, const Post& post, std::optional<int64_t> viewer);
// The post as the server sends it to `viewer`.
nlohmann::json postJson(fake::FakePlatform& p, const std::string& pid, std::optional<int64_t> viewer, int depth = 0);

}  // namespace area_forum
