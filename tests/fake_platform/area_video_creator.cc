#include "area_video_creator.h"

#include "area_auth.h"
#include "area_chat.h"
#include "area_uploads.h"
#include "area_video.h"

namespace area_video_creator {
namespace {

using fake::HttpError;
using fake::Reply;
using fake::Request;

Model& model(fake::FakePlatform& p) { return p.model<Model>(); }

// The caller's own upload; another user's is as missing as an unknown one.
area_video::Video& ownUpload(fake::FakePlatform& p, const Request& req, int64_t me) {
  auto& videos = p.model<area_video::Model>().videos;
  auto it = videos.find(req.param("vid"));
  if (it == videos.end() || it->second.ownerId != me) throw HttpError(404, "稿件不存在");
  return it->second;
}

// Parts attached here carry their processing state; the others are ready and, on a live
// upload, online.
json partRecord(fake::FakePlatform& p, const area_video::Video& v, const area_video::Part& part, size_t idx) {
  auto it = model(p).parts.find(part.id);
  const bool attached = it != model(p).parts.end();
  const PartState state = attached ? it->second : PartState{.status = "ready", .error = "", .mediaId = 0, .coverCandidates = json::array()};
  const bool live = !attached && (v.status == "published" || v.status == "scheduled");
  return {{"id", part.id},          {"idx", idx},         {"title", part.title},
          {"status", state.status}, {"duration_ms", part.durationMs}, {"w", part.w},
          {"h", part.h},            {"live", live},      {"error", state.error},
          {"cover_candidates", state.coverCandidates}};
}

std::string statusLabel(const std::string& status) {
  static const std::map<std::string, std::string> labels = {
      {"draft", "草稿"},   {"processing", "转码中"}, {"reviewing", "审核中"}, {"scheduled", "定时发布"},
      {"published", "已通过"}, {"rejected", "未通过"},  {"failed", "转码失败"}, {"removed", "已下架"}};
  auto it = labels.find(status);
  return it == labels.end() ? status : it->second;
}

// A draft per call, ten a day per user.
Reply createDraft(fake::FakePlatform& p, Request& req) {
  const fake::User& me = p.requireUser(req);
  std::vector<std::string>& days = model(p).draftDays[me.id];
  const std::string today = fake::stamp().substr(0, 10);
  if (std::count(days.begin(), days.end(), today) >= kDraftsPerDay) throw HttpError(422, "每人每天最多投 10 个稿件");
  days.push_back(today);
  const std::string vid = area_video::addVideo(p, me.id, "", {});
  area_video::Video& v = p.model<area_video::Model>().videos.at(vid);
  v.status = "draft";
  v.publishedAt = "";
  model(p).uploads[vid].createdAt = fake::stamp();
  return Reply::json(creatorRecord(p, vid));
}

// Processing ends after the scripted delay: "ready" with three covers, or "failed".
void process(fake::FakePlatform& p, int64_t partId) {
  p.later(model(p).processing, [&p, partId] {
    auto it = model(p).parts.find(partId);
    if (it == model(p).parts.end()) return;
    PartState& s = it->second;
    if (model(p).failingMedia.contains(s.mediaId)) {
      s.status = "failed";
      s.error = "转码失败:无法识别的视频格式";
    } else {
      s.status = "ready";
      for (int i = 1; i <= 3; ++i) {
        const int64_t cover = p.nextId();
        s.coverCandidates.push_back({{"media_id", cover}, {"url", "/media/v1/files/" + std::to_string(cover)}});
      }
      area_video::partById(p, partId).durationMs = 60000;
    }
    area_chat::userEvent(p, area_video::videoOfPart(p, partId).ownerId, "video",
                         {{"vid", area_video::videoOfPart(p, partId).vid}});
  });
}

Reply attachPart(fake::FakePlatform& p, Request& req) {
  const fake::User& me = p.requireUser(req);
  area_video::Video& v = ownUpload(p, req, me.id);
  const json body = req.objectBody();
  if (!body.contains("media_id") || !body["media_id"].is_number_integer()) throw HttpError(422, "media_id 必须是整数");
  const int64_t mediaId = body["media_id"].get<int64_t>();
  const auto& media = p.model<area_uploads::Model>().media;
  const bool usable = std::any_of(media.begin(), media.end(), [&](const area_uploads::Stored& s) {
    return s.id == mediaId && s.userId == me.id && s.kind == "video_source";
  });
  if (!usable) throw HttpError(422, "找不到这个视频文件");
  json reply = creatorRecord(p, v.vid);
  // The same media again (a retry whose first reply was lost): the part it made.
  if (auto it = model(p).attached.find({v.vid, mediaId}); it != model(p).attached.end()) {
    reply["added_part_id"] = it->second;
    return Reply::json(reply);
  }
  if (v.parts.size() >= kMaxParts) throw HttpError(422, "一个视频最多 10 P");
  const std::string title = body.contains("title") && body["title"].is_string() ? body["title"].get<std::string>() : "";
  area_video::Part part{p.nextId(), 0, title, 1280, 720, {}, area_video::defaultClips(), "ready"};
  v.parts.push_back(part);
  model(p).parts[part.id] = PartState{.status = "processing", .error = "", .mediaId = mediaId, .coverCandidates = json::array()};
  model(p).attached[{v.vid, mediaId}] = part.id;
  process(p, part.id);
  area_chat::userEvent(p, me.id, "video", {{"vid", v.vid}});
  reply = creatorRecord(p, v.vid);
  reply["added_part_id"] = part.id;
  return Reply::json(reply);
}

Reply deletePart(fake::FakePlatform& p, Request& req) {
  const fake::User& me = p.requireUser(req);
  area_video::Video& v = ownUpload(p, req, me.id);
  const int64_t id = fake::pathId(req);
  if (std::erase_if(v.parts, [&](const area_video::Part& x) { return x.id == id; }) == 0)
    throw HttpError(404, "分P不存在");
  model(p).parts.erase(id);
  std::erase_if(model(p).attached, [&](const auto& e) { return e.second == id; });
  area_chat::userEvent(p, me.id, "video", {{"vid", v.vid}});
  return Reply::json(creatorRecord(p, v.vid));
}

void install(fake::FakePlatform& p) {
  p.route("POST", "/video/v1/uploads/videos", [&p](Request& req) { return createDraft(p, req); });
  p.route("GET", "/video/v1/creator/videos/{vid}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    return Reply::json(creatorRecord(p, ownUpload(p, req, me.id).vid));
  });
  p.route("POST", "/video/v1/videos/{vid}/parts", [&p](Request& req) { return attachPart(p, req); });
  p.route("DELETE", "/video/v1/videos/{vid}/parts/{id}", [&p](Request& req) { return deletePart(p, req); });
}

// One upload of the demo user's in each status the creator pages tell apart.
void seed(fake::FakePlatform& p) {
  p.seedFirst("auth");
  const int64_t me = area_auth::demoUser(p);
  const auto add = [&](const std::string& title, const std::string& status, std::vector<int64_t> parts) -> Upload& {
    const std::string vid = area_video::addVideo(p, me, title, parts);
    p.model<area_video::Model>().videos.at(vid).status = status;
    Upload& u = model(p).uploads[vid];
    u.createdAt = fake::stamp(-60 * 24 * 3);
    if (status != "draft") u.submittedAt = fake::stamp(-60 * 24 * 2);
    return u;
  };
  add("周末露营 vlog(草稿)", "draft", {});
  add("城市夜跑记录", "processing", {120000});
  add("三分钟学会手冲咖啡", "reviewing", {180000});
  add("新年倒计时", "scheduled", {60000}).scheduledAt = fake::stamp(60 * 24 * 2);
  Upload& published = add("厨房改造全过程", "published", {240000, 300000});
  published.pending = {{"state", "editing"}, {"state_label", "改动未提交"}, {"fields", {{"title", "厨房改造全过程(完整版)"}}}};
  Upload& rejected = add("街头采访合集", "rejected", {90000});
  rejected.rejectCode = "copyright";
  rejected.rejectLabel = "版权问题";
  rejected.rejectNote = "画面含未授权的影视片段";
  rejected.decisions = json::array({{{"id", p.nextId()}, {"action", "reject"}, {"action_label", "退回"},
                                     {"reason_code", "copyright"}, {"reason_label", "版权问题"},
                                     {"note", "画面含未授权的影视片段"}, {"created_at", fake::stamp(-60 * 24)},
                                     {"can_appeal", true}, {"appeal_state", nullptr}}});
  add("老电视修复", "failed", {30000}).failReason = "源文件损坏,无法转码";
  Upload& removed = add("旧手机评测", "removed", {150000});
  removed.rejectLabel = "内容过时";
  removed.decisions = json::array({{{"id", p.nextId()}, {"action", "remove"}, {"action_label", "下架"},
                                    {"reason_label", "内容过时"}, {"created_at", fake::stamp(-60 * 12)},
                                    {"can_appeal", false}, {"appeal_state", nullptr}}});
}

}  // namespace

json creatorRecord(fake::FakePlatform& p, const std::string& vid) {
  const area_video::Video& v = p.model<area_video::Model>().videos.at(vid);
  const Upload& u = model(p).uploads[vid];
  json parts = json::array();
  int64_t duration = 0;
  for (size_t i = 0; i < v.parts.size(); ++i) {
    parts.push_back(partRecord(p, v, v.parts[i], i));
    duration += v.parts[i].durationMs;
  }
  const auto orNull = [](const std::string& s) { return s.empty() ? json(nullptr) : json(s); };
  return {{"vid", v.vid},
          {"title", v.title},
          {"cover", area_video::coverPath(v.vid)},
          {"duration_ms", duration},
          {"zone", v.zone},
          {"zone_name", v.zoneName},
          {"tags", v.tags},
          {"views", v.views},
          {"published_at", orNull(v.publishedAt)},
          {"status", v.status},
          {"status_label", statusLabel(v.status)},
          {"created_at", orNull(u.createdAt)},
          {"submitted_at", orNull(u.submittedAt)},
          {"scheduled_at", u.scheduledAt},
          {"copyright", u.copyright},
          {"description", v.description},
          {"source_url", u.sourceUrl},
          {"visibility", u.visibility},
          {"allow_comments", v.allowComments},
          {"allow_danmaku", v.allowDanmaku},
          {"shop", u.shop},
          {"shop_id", u.shopId},
          {"shop_collab", u.shopCollab},
          {"cover_media_id", u.coverMediaId},
          {"cover_preview", u.coverPreview},
          {"link", "/v/" + v.vid},
          {"reject_code", u.rejectCode},
          {"reject_label", u.rejectLabel},
          {"reject_note", u.rejectNote},
          {"fail_reason", u.failReason},
          {"parts", parts},
          {"version_part_ids", u.versionPartIds},
          {"pending", u.pending},
          {"decisions", u.decisions}};
}

}  // namespace area_video_creator

FAKE_PLATFORM_AREA(video_creator, area_video_creator::install, area_video_creator::seed);
