// The music service's records as the server sends them, read leniently: a missing or
// mistyped key gives its default and no read fails (only a person card's "username" of
// the wrong type, as the video records read it). Tracks are held by shared pointer, so a
// page, its rows and the player queue see one record change in place. GTK-free.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/models/media_records.h"

namespace music {

using Json = video::Json;
using WallTime = video::WallTime;
using video::VPage;
using video::VPerson;

struct MArtistRef {
  std::string aid, name;
  static MArtistRef fromJson(const Json& v);
};

struct MReleaseRef {
  std::string rid, title;
  std::string kind = "single";
  static MReleaseRef fromJson(const Json& v);
};

// The playable links of a track.
struct MStream {
  std::string std;
  std::optional<std::string> hq;  // an empty text is none
  std::optional<WallTime> expiresAt;
  static MStream fromJson(const Json& v);
  // "hq" takes the high-quality link when there is one; anything else the standard one;
  // either falls back to the other.
  std::string urlFor(const std::string& quality) const;
  // Counts as expired from two minutes before the stated expiry on.
  bool expiredBy(WallTime now) const;
};

struct MRank {
  std::string why;
  static MRank fromJson(const Json& v);
};

struct MTrack {
  std::string tid, title;
  int64_t durationMs = 0;
  std::string cover;
  bool isExplicit = false;  // "explicit"
  int64_t plays = 0, likes = 0, comments = 0;
  bool liked = false;
  std::optional<MArtistRef> artist;
  std::optional<MReleaseRef> release;
  std::optional<MRank> rank;
  std::string lyricsKind;
  Json credits = Json::object();
  std::string declaration;
  std::optional<MStream> stream;
  int64_t trackNo = 0;
  std::string transcodeStatus, failReason, lyrics;
  static MTrack fromJson(const Json& v);
};

using TrackRef = std::shared_ptr<MTrack>;
using Tracks = std::vector<TrackRef>;
// Each element a track (a non-map one of defaults); empty when the value is not a list.
Tracks tracksOf(const Json& v);

struct MRelease {
  std::string rid, title;
  std::string kind = "single";
  std::string cover;
  std::optional<MArtistRef> artist;
  int64_t trackCount = 0;
  std::string releaseDate;
  int64_t collects = 0;
  bool collected = false;
  std::string description, genre, language;
  Tracks tracks;
  std::string status, rejectCode, rejectNote;
  bool canAppeal = false;
  static MRelease fromJson(const Json& v);
  // Draft, rejected or withdrawn: the studio may change it.
  bool editable() const;
};

struct MArtist {
  std::string aid, name, bio, avatar, cover;
  std::vector<std::string> genres;
  int64_t userId = 0;
  int64_t fans = 0;
  bool followed = false;
  int64_t trackCount = 0;
  std::string status = "active";
  Tracks hotTracks;
  std::vector<MRelease> releases;
  static MArtist fromJson(const Json& v);
  bool suspended() const { return status == "suspended"; }
};

struct MPlaylist {
  std::string pid, title, cover;
  int64_t trackCount = 0;
  int64_t collects = 0;
  bool isPublic = true;
  std::optional<VPerson> owner;
  std::vector<std::string> tags;
  std::string description;
  bool collected = false;
  Tracks tracks;
  std::optional<MRank> rank;
  static MPlaylist fromJson(const Json& v);
};

struct MGenre {
  std::string key, name;
  static MGenre fromJson(const Json& v);
};

struct MChartEntry {
  int64_t rankNo = 0;
  TrackRef track;  // never null
  static MChartEntry fromJson(const Json& v);
};

struct MChart {
  std::string key, name;
  std::optional<WallTime> updatedAt;
  Tracks top;
  std::vector<MChartEntry> items;
  static MChart fromJson(const Json& v);
};

struct MHome {
  Tracks daily;
  bool dailyPersonalized = true;
  std::vector<MPlaylist> playlists;
  Tracks newTracks;
  std::vector<MChart> charts;
  std::vector<MGenre> genres;
  static MHome fromJson(const Json& v);
};

struct MDaily {
  std::string date;
  bool personalized = true;
  Tracks items;
  static MDaily fromJson(const Json& v);
};

struct MComment {
  int64_t id = 0;
  VPerson user;
  std::string text;
  int64_t likes = 0;
  bool liked = false;
  int64_t replyCount = 0;
  std::optional<VPerson> replyTo;
  std::optional<WallTime> createdAt;
  bool mine = false;
  std::vector<MComment> replies;
  static MComment fromJson(const Json& v);
};

struct MMyPlaylists {
  std::vector<MPlaylist> created, collected;
  std::vector<MRelease> collectedReleases;
  static MMyPlaylists fromJson(const Json& v);
};

struct MStudioStats {
  int64_t plays = 0, listeners = 0, likes = 0, fans = 0;
  Tracks topTracks;
  static MStudioStats fromJson(const Json& v);
};

// The record readers' integer: an integer as is, another number cut toward zero, else
// its text as a decimal integer (no "0x"), else 0.
int64_t intOf(const Json& v);

}  // namespace music

namespace models {

// "title - artist", or the title alone without an artist name.
std::string mTrackLine(const music::MTrack& t);
// "已获授权" for "authorized", "原创" otherwise.
std::string mDeclarationName(const std::string& declaration);
// The studio status label; "草稿" for draft and anything unknown.
std::string mReleaseStatusName(const std::string& status);
// "专辑", "EP" or "单曲".
std::string mReleaseKindName(const std::string& kind);

}  // namespace models
