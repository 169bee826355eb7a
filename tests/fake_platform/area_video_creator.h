// The fake platform's creator pipeline: drafts (ten a day per user), the
// creator's record of an upload in every status (pending change, decisions), and parts
// attached from the user's finished video sources, which turn "ready" or "failed" after
// a scripted delay; saves (in place, as a
// pending change of a live upload, or settings only while in review), submits, dropped
// changes and the review's decisions. Uploads are area_video's videos; what only the creator sees is kept
// here. A repeated attach of one media to one upload answers the same part.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"

namespace area_video_creator {

using json = nlohmann::json;

// What the creator sees of an upload beyond area_video's video.
struct Upload {
  std::string createdAt, submittedAt;
  json scheduledAt = nullptr;
  std::string copyright = "original", sourceUrl, visibility = "public";
  json shop = nullptr, shopId = nullptr, shopCollab = nullptr, coverMediaId = nullptr;
  std::string coverPreview, rejectCode, rejectLabel, rejectNote, failReason;
  std::vector<int64_t> versionPartIds;
  json pending = nullptr;
  json decisions = json::array();
};

struct PartState {
  std::string status = "processing";
  std::string error;
  int64_t mediaId = 0;
  json coverCandidates = json::array();
};

struct Model {
  std::map<std::string, Upload> uploads;                   // vid →
  std::map<int64_t, PartState> parts;                      // part id →
  std::map<std::pair<std::string, int64_t>, int64_t> attached;  // (vid, media id) → part id
  std::map<int64_t, std::vector<std::string>> draftDays;   // user → the day of each draft made
  // Hooks: how long a new part stays "processing", and the media whose processing fails.
  std::chrono::milliseconds processing{1500};
  // What the seed made of each upload's audience, per metric: the count of each of the
  // last 30 Beijing days, oldest first. The figures' totals are the video's own counts;
  // what they hold beyond these days counts as today's.
  std::map<std::string, std::map<std::string, std::vector<int64_t>>> seededDays;
  std::set<int64_t> failingMedia;
  // Frames the transcoder took of each part's source (PNG), served as cover media.
  std::map<int64_t, std::string> frames;  // media id →
};

inline constexpr int kDraftsPerDay = 10;
inline constexpr size_t kMaxParts = 10;

// The creator's record of an upload, as GET /video/v1/creator/videos/{vid} answers it.
json creatorRecord(fake::FakePlatform& p, const std::string& vid);

// The review's decisions, as a moderator (or the transcoder) takes them: each logs a
// decision or a failure and tells the owner with a "video" event. A live upload's pending
// change is what they act on when it has one.
void approve(fake::FakePlatform& p, const std::string& vid);
void reject(fake::FakePlatform& p, const std::string& vid, const std::string& code, const std::string& label,
            const std::string& note);
// An appeal's second review: "resolved", and with `upheld` the upload back as it was before
// the decision (published, or its change approved).
void resolveAppeal(fake::FakePlatform& p, const std::string& vid, bool upheld);
// An upload's figures as GET …/stats answers them: "totals" (the video's own counts) and
// the 30 "days" (Beijing dates, newest last).
json statsOf(fake::FakePlatform& p, const std::string& vid);
// An audience for a published upload of the demo user, peaking at `peak` views on a day
// ten days ago: views, and likes, coins, favourites, comments, danmaku and shares by its
// fans, each real and counted on its day.
void seedAudience(fake::FakePlatform& p, const std::string& vid, int64_t peak);
// The bytes of a short real clip (640 × 360, 2 s): a source the transcoder reads.
std::string sampleSource();
void failTranscode(fake::FakePlatform& p, const std::string& vid, const std::string& reason);

}  // namespace area_video_creator
