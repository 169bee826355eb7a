// The fake platform's music service under /music/v1: tracks, artists, releases, playlists,
// comments and the studio, with stream links that are signed and expire (a file link
// answers 403 once its time has passed on the model's clock), WAV tones made on request
// (standard 16 kHz, high quality 44.1 kHz), play reports logged, and hooks that hold the
// replies of /stream and /play until a test lets them go.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_music {

struct Track {
  std::string tid, title;
  int64_t durationMs = 1000;
  std::string aid, rid;
  bool hq = true;  // has a high-quality rendition
  std::string lyricsKind = "none", lyrics;
  int64_t plays = 0;
  std::set<int64_t> likedBy;
  std::string declaration = "original";
  bool isExplicit = false;
  nlohmann::json credits = nlohmann::json::object();
  int64_t mediaId = 0;
  std::string cover;  // a path of the model's cover pictures, or none
  int64_t trackNo = 1;
};

struct Artist {
  std::string aid, name, bio;
  int64_t userId = 0;
  std::vector<std::string> genres;
  std::string avatar, cover;
  std::string status = "active";
  size_t hotCount = 10;  // how many of its tracks the artist page calls hot
};

struct Release {
  std::string rid = {}, title = {}, kind = "single", aid = {};
  std::string status = "published";
  std::string genre = {}, language = {}, description = {};
  std::vector<std::string> tids = {};
  std::set<int64_t> collectedBy = {};
  int64_t coverMediaId = 0;
};

struct Playlist {
  std::string pid = {}, title = {}, description = {};
  int64_t ownerId = 0;
  bool isPublic = true;
  std::vector<std::string> tids = {};
  std::set<int64_t> collectedBy = {};
};

struct Comment {
  int64_t id = 0;
  std::string tid;
  int64_t userId = 0;
  std::string text;
  int64_t parentId = 0;  // the top-level comment a reply sits under
  std::set<int64_t> likedBy;
  int64_t replyToUser = 0;  // the author a reply answers (0: the top-level one's)
};

// One play report as it arrived.
struct Play {
  std::string tid;
  int64_t userId = 0;
  nlohmann::json body;
};

struct Model {
  std::map<std::string, Track> tracks;
  std::map<std::string, Artist> artists;
  std::map<std::string, Release> releases;
  std::map<std::string, Playlist> playlists;
  std::map<int64_t, Comment> comments;
  std::map<int64_t, std::vector<std::string>> history;  // user → tids, newest first
  std::map<int64_t, bool> personalize;
  std::vector<nlohmann::json> reports;
  std::vector<Play> plays;
  std::map<std::string, int> streamFetches;  // tid → /stream requests
  std::map<std::string, int> expiredRefusals;  // tid → file requests refused as expired

  // The clock of link expiry, in ms since the epoch (tests put the app's clock here).
  std::function<int64_t()> now;
  int64_t linkSeconds = 600;
  // Hooks: while set, /stream and /play replies wait in these lists until released.
  bool holdStream = false, holdPlay = false;
  std::vector<std::pair<std::shared_ptr<fake::Responder>, fake::Reply>> heldStream, heldPlay;
  // The browse lists a seed set (empty: every track, one hot chart, pop).
  struct Chart {
    std::string key, name;
    std::vector<std::string> tids;
    int64_t firstRank = 1;  // the rank_no of the first entry
  };
  std::vector<std::pair<std::string, std::string>> daily;  // tid and why
  std::vector<std::string> newTracks;
  std::vector<Chart> charts;
  std::vector<std::pair<std::string, std::string>> genres;  // key and name
  // The formula page's parameters in the order they are sent.
  nlohmann::ordered_json formulaParams = nlohmann::ordered_json::object();
  // Hook: the studio's one-release read answers this status instead (0: normally).
  int studioReleaseStatus = 0;
};

int64_t nowMs(fake::FakePlatform& p);
// An artist of `userId` (0: no platform user); returns the aid.
std::string addArtist(fake::FakePlatform& p, const std::string& name, int64_t userId = 0);
// A track (and its single release) of the artist; returns the tid.
std::string addTrack(fake::FakePlatform& p, const std::string& aid, const std::string& title,
                     int64_t durationMs = 1000, bool hq = true);
// Sends the held replies, oldest first.
void releaseStreams(fake::FakePlatform& p);
void releasePlays(fake::FakePlatform& p);
// The path of a cover picture of `seed`'s colours (GET answers a PNG).
std::string coverPath(const std::string& seed);
// A mono 16-bit PCM WAV tone of `ms` at `rate` Hz.
std::string toneWav(int rate, int64_t ms);
// The track as the server writes it for `viewer` (0: signed out).
nlohmann::json trackJson(fake::FakePlatform& p, const Track& t, int64_t viewer);
nlohmann::json releaseJson(fake::FakePlatform& p, const Release& r, int64_t viewer, bool withTracks);
nlohmann::json artistJson(fake::FakePlatform& p, const Artist& a, int64_t viewer);
// `prefix` and ten characters of the Base58 alphabet.
std::string makeId(fake::FakePlatform& p, const char* prefix);
// The artist of a platform user, or null.
Artist* artistOfUser(fake::FakePlatform& p, int64_t uid);
// The requester's artist and one release of theirs (404 otherwise).
Artist& ownArtist(fake::FakePlatform& p, const fake::Request& req);
Release& ownRelease(fake::FakePlatform& p, const fake::Request& req);

}  // namespace area_music
