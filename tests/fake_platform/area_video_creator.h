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
  // Each published upload's figures: "totals" and the 30 "days" (Beijing dates, newest last).
  std::map<std::string, json> stats;
  // The creator's fans and coins, as the overview tells them.
  std::map<int64_t, std::pair<int64_t, int64_t>> fansCoins;
  std::set<int64_t> failingMedia;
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
// Thirty days of figures peaking at `peak` views on one day.
json statsFor(int64_t peak);
void failTranscode(fake::FakePlatform& p, const std::string& vid, const std::string& reason);

}  // namespace area_video_creator
