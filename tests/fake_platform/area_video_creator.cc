/*
 * Plays the uploader's side of the video service: drafts gain parts, a delayed job decodes each
 * part's source with GStreamer, and the upload is submitted and then decided on. A video's public
 * data stays in area_video's model, while its upload record, the states of its newly attached
 * parts and its seeded daily figures are kept here, joined by vid and part id. Content edits to a
 * draft apply in place; on a published or scheduled upload they wait in the record's pending
 * change until approve copies them over. No route here makes the decisions: approve, reject,
 * failTranscode and resolveAppeal are called from code. Handlers that change an upload send its
 * owner a "video" event, and most answer with creatorRecord.
 */
#include "area_video_creator.h"

#include <glib/gstdio.h>
#include <gst/gst.h>
#include <unistd.h>

#include "area_auth.h"
#include "area_chat.h"
#include "area_shops.h"
#include "area_uploads.h"
#include "area_video.h"
#include "area_video_me.h"
#include "fake_media.h"

namespace area_video_creator {
namespace {

using fake::HttpError;
using fake::Reply;
using fake::Request;

// This area's own records; the videos themselves are reached through area_video::Model.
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
  // Having an entry in this map is what marks a part as attached but not yet approved. approve
  // erases the entries, after which a part reads as ready. On a published video with two old parts
  // and a new one, the new one alone has "live" false.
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
  // A status without a label is shown as it is, so a new one needs an entry in the table above.
  return it == labels.end() ? status : it->second;
}

// A draft per call, ten a day per user.
Reply createDraft(fake::FakePlatform& p, Request& req) {
  const fake::User& me = p.requireUser(req);
  // Holds one date per draft made. Deleting a draft does not remove its date, so the day's
  // allowance is not given back.
  std::vector<std::string>& days = model(p).draftDays[me.id];
  const std::string today = fake::stamp().substr(0, 10);
  // Checked before today's date is added, so a refused call does not use up anything.
  if (std::count(days.begin(), days.end(), today) >= kDraftsPerDay) throw HttpError(422, "每人每天最多投 10 个稿件");
  days.push_back(today);
  const std::string vid = area_video::addVideo(p, me.id, "", {});
  area_video::Video& v = p.model<area_video::Model>().videos.at(vid);
  // A draft is not out yet: the status and publication time that addVideo left are overwritten,
  // and creatorRecord then gives published_at as null.
  v.status = "draft";
  v.publishedAt = "";
  model(p).uploads[vid].createdAt = fake::stamp();
  return Reply::json(creatorRecord(p, vid));
}

// What the transcoder makes of a source: its length and picture size, and three frames
// (PNG, 320 wide) at a tenth, a half and nine tenths of it.
struct Transcoded {
  // Width and height come from the first decoded picture. transcodeFile hands the result out just
  // when it has three frames, so a caller need not handle a partial one.
  int64_t durationMs = 0, w = 0, h = 0;
  std::vector<std::string> frames;
};

// State changes and flushing seeks finish asynchronously, so this waits up to ten seconds for the
// pipeline. A timeout, a failure and a source without preroll all come back as something other
// than SUCCESS and count as not settled.
bool settled(GstElement* play) {
  return gst_element_get_state(play, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
}

std::string pngOf(GstElement* play, int64_t w, int64_t h) {
  // Keeps the aspect ratio and clears the lowest bit to get an even height: 640x362 gives 181,
  // then 180, and 1080x1920 gives 568. The max guards the division against a zero width.
  const int width = 320, height = static_cast<int>(h * 320 / std::max<int64_t>(w, 1)) & ~1;
  GstCaps* png = gst_caps_new_simple("image/png", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
  GstSample* shot = nullptr;
  // The signal hands over a new sample that this function must unref, or null when the conversion
  // fails, in which case an empty string is returned.
  g_signal_emit_by_name(play, "convert-sample", png, &shot);
  gst_caps_unref(png);
  std::string out;
  if (shot == nullptr) return out;
  GstMapInfo map;
  // The buffer belongs to the sample, so its bytes are copied into out while it is mapped and
  // before the sample is released.
  if (GstBuffer* buf = gst_sample_get_buffer(shot); buf && gst_buffer_map(buf, &map, GST_MAP_READ)) {
    out.assign(reinterpret_cast<const char*>(map.data), map.size);
    gst_buffer_unmap(buf, &map);
  }
  gst_sample_unref(shot);
  return out;
}

std::optional<Transcoded> transcodeFile(const std::string& path) {
  GstElement* play = gst_element_factory_make("playbin", nullptr);
  // The playbin element comes from a plugin; without it no source can be decoded and the part ends
  // as failed.
  if (play == nullptr) return std::nullopt;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // Fake sinks let the pipeline decode without opening a window or an audio device. playbin takes
  // over both sinks, so they are not released here.
  g_object_set(play, "uri", uri, "video-sink", gst_element_factory_make("fakesink", nullptr), "audio-sink",
               gst_element_factory_make("fakesink", nullptr), nullptr);
  // Can be freed already, since g_object_set makes its own copy of the string.
  g_free(uri);
  std::optional<Transcoded> out;
  gint64 duration = 0;
  // Pausing prerolls the pipeline: it decodes the first picture without running on. The order
  // matters, because the duration can be asked for once preroll is done. A length that is unknown
  // or zero rejects the source.
  if (gst_element_set_state(play, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE && settled(play) &&
      gst_element_query_duration(play, GST_FORMAT_TIME, &duration) && duration > 0) {
    Transcoded t;
    // GStreamer counts in nanoseconds; dividing by GST_MSECOND gives milliseconds, so
    // 2,500,000,000 becomes 2500.
    t.durationMs = duration / GST_MSECOND;
    GstSample* last = nullptr;
    // The property gives the picture now held, with a reference to release. A file with sound
    // alone has none, so w and h stay 0, the loop below stops at once and the source is refused.
    g_object_get(play, "sample", &last, nullptr);
    if (last != nullptr) {
      gint w = 0, h = 0;
      // The caps are borrowed from the sample, so both sizes are read before it is released.
      if (GstCaps* caps = gst_sample_get_caps(last)) {
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &w);
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &h);
      }
      gst_sample_unref(last);
      t.w = w;
      t.h = h;
    }
    // A ten-second source is sampled at seconds 1, 5 and 9. Any step that fails ends the loop,
    // leaving fewer than three frames.
    for (const double at : {0.1, 0.5, 0.9}) {
      if (t.w <= 0 || t.h <= 0) break;
      // The flush drops what is queued and makes the pipeline preroll again at the new place;
      // accurate asks for that very time instead of a nearby key frame.
      const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
      // Waiting after the seek matters: without it the conversion could still pick up the picture
      // from before.
      if (!gst_element_seek_simple(play, GST_FORMAT_TIME, flags, static_cast<gint64>(duration * at)) || !settled(play)) break;
      std::string frame = pngOf(play, t.w, t.h);
      if (frame.empty()) break;
      t.frames.push_back(std::move(frame));
    }
    // Three frames or nothing: a source that decodes just in part is treated like one that is no
    // video.
    if (t.frames.size() == 3) out = std::move(t);
  }
  // An element has to be back in the NULL state before its last reference goes, so that it lets go
  // of its threads and the open file. Every path that created a usable playbin passes here.
  gst_element_set_state(play, GST_STATE_NULL);
  gst_object_unref(play);
  return out;
}

// None when the bytes are no video GStreamer plays.
std::optional<Transcoded> transcode(const std::string& bytes) {
  // gst_init_check may be called again for each source, and unlike gst_init it returns false on
  // failure instead of ending the process.
  if (bytes.empty() || !gst_init_check(nullptr, nullptr, nullptr)) return std::nullopt;
  gchar* path = nullptr;
  const int fd = g_file_open_tmp("fake-source-XXXXXX", &path, nullptr);
  if (fd < 0) return std::nullopt;
  // The open call serves to reserve a unique name. The bytes are written and read back by path, so
  // the descriptor is not needed.
  close(fd);
  std::optional<Transcoded> out;
  // The size is passed explicitly because video data may contain zero bytes.
  if (g_file_set_contents(path, bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) out = transcodeFile(path);
  // Removed whether or not decoding worked, and after transcodeFile has shut its pipeline down, so
  // nothing still reads the file.
  g_unlink(path);
  g_free(path);
  return out;
}

// The pointer leads into the media list, so take what is needed from it before adding to that
// list, as process does with the owner's id.
const area_uploads::Stored* storedMedia(fake::FakePlatform& p, int64_t id) {
  for (const area_uploads::Stored& s : p.model<area_uploads::Model>().media)
    if (s.id == id) return &s;
  return nullptr;
}

std::string fileUrl(int64_t mediaId) { return "/media/v1/files/" + std::to_string(mediaId); }

// Processing ends after the scripted delay: "ready" with the source's own length and
// size and three frames stored as cover media, or "failed" for a source that is no video.
void process(fake::FakePlatform& p, int64_t partId) {
  // The job captures the part's id rather than a reference, because by the time it runs the part
  // may have been moved by a save or deleted.
  p.later(model(p).processing, [&p, partId] {
    auto it = model(p).parts.find(partId);
    // deletePart, discardChange, deleteUpload and approve all drop the state entry. A job that
    // comes due after that finds nothing and ends without an event.
    if (it == model(p).parts.end()) return;
    PartState& s = it->second;
    area_video::Part& part = area_video::partById(p, partId);
    const area_uploads::Stored* source = storedMedia(p, s.mediaId);
    // Media listed in failingMedia fail without being decoded, which lets a caller script a bad
    // source; a source that is gone fails the same way.
    const std::optional<Transcoded> t =
        model(p).failingMedia.contains(s.mediaId) || source == nullptr ? std::nullopt : transcode(source->bytes);
    if (!t) {
      // The status is kept twice, in this area's state for the uploader's record and on the shared
      // part, so both are set together here and in the other branch.
      s.status = "failed";
      s.error = "无法识别的视频格式";
      part.status = "failed";
    } else {
      s.status = "ready";
      part.status = "ready";
      part.durationMs = t->durationMs;
      part.w = t->w;
      part.h = t->h;
      const int64_t owner = source->userId;  // the list below grows
      for (const std::string& frame : t->frames) {
        // Stored under the kind "cover", the one kind that the file route serves, and under the
        // source's owner.
        area_uploads::Stored cover{p.nextId(), owner, "cover", "video", "frame.png", area_uploads::sha256(frame),
                                   static_cast<int64_t>(frame.size()), frame};
        p.model<area_uploads::Model>().media.push_back(cover);
        s.coverCandidates.push_back({{"media_id", cover.id}, {"url", fileUrl(cover.id)}});
      }
    }
    // Sent for success and failure alike, so a client waiting on the part learns that it should
    // read the upload again.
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
  // The file must be the caller's and uploaded as a video source. Someone else's file gets the
  // same 422 as an unknown id.
  const bool usable = std::any_of(media.begin(), media.end(), [&](const area_uploads::Stored& s) {
    return s.id == mediaId && s.userId == me.id && s.kind == "video_source";
  });
  if (!usable) throw HttpError(422, "找不到这个视频文件");
  json reply = creatorRecord(p, v.vid);
  // The same media again (a retry whose first reply was lost): the part it made.
  if (auto it = model(p).attached.find({v.vid, mediaId}); it != model(p).attached.end()) {
    // Answered before the limit on parts is checked, so a retry for the last part of a full upload
    // still gets its id instead of a 422.
    reply["added_part_id"] = it->second;
    return Reply::json(reply);
  }
  if (v.parts.size() >= kMaxParts) throw HttpError(422, "一个视频最多 10 P");
  const std::string title = body.contains("title") && body["title"].is_string() ? body["title"].get<std::string>() : "";
  // Its length and size are the transcoder's to tell.
  area_video::Part part{p.nextId(), 0, title, 0, 0, {}, area_video::defaultClips(), "processing"};
  v.parts.push_back(part);
  // The entry has to exist before the job is due, as process gives up on a part without one. It
  // also makes partRecord report the part as not live.
  model(p).parts[part.id] = PartState{.status = "processing", .error = "", .mediaId = mediaId, .coverCandidates = json::array()};
  // The key joins upload and media: the same file may become a part of another upload, but a
  // repeat within this one finds the part already made.
  model(p).attached[{v.vid, mediaId}] = part.id;
  process(p, part.id);
  area_chat::userEvent(p, me.id, "video", {{"vid", v.vid}});
  // Rebuilt, because the record taken above for the retry case does not contain the new part.
  reply = creatorRecord(p, v.vid);
  reply["added_part_id"] = part.id;
  return Reply::json(reply);
}

Reply deletePart(fake::FakePlatform& p, Request& req) {
  const fake::User& me = p.requireUser(req);
  area_video::Video& v = ownUpload(p, req, me.id);
  const int64_t id = fake::pathId(req);
  // The number removed tells whether the id was one of this upload's parts; a part of another
  // upload is a 404 and nothing else is touched.
  if (std::erase_if(v.parts, [&](const area_video::Part& x) { return x.id == id; }) == 0)
    throw HttpError(404, "分P不存在");
  model(p).parts.erase(id);
  // Forgetting the pair lets the same file be attached again as a new part. If it stayed,
  // attachPart would take that for a retry and answer with the id of the removed part.
  std::erase_if(model(p).attached, [&](const auto& e) { return e.second == id; });
  area_chat::userEvent(p, me.id, "video", {{"vid", v.vid}});
  return Reply::json(creatorRecord(p, v.vid));
}


// ---- saving, submitting and reviewing

const std::set<std::string> kContentKeys = {"title", "description", "zone", "tags", "copyright", "source_url",
                                            "shop_id", "shop_collab", "cover_media_id", "parts"};
const std::set<std::string> kSettingsKeys = {"visibility", "allow_danmaku", "allow_comments", "scheduled_at"};

// A scheduled upload counts as live before its time comes, so its edits too wait for review
// instead of applying in place.
bool isLive(const std::string& status) { return status == "published" || status == "scheduled"; }

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: "猫咪" is six
// bytes and gives 2. The limits on titles, tags and appeals use this, so a Chinese character costs
// as much as a Latin one.
size_t codePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The part ids a save must name: the pending change's list, else the version's, else all.
std::vector<int64_t> effectivePartIds(fake::FakePlatform& p, const area_video::Video& v) {
  const Upload& u = model(p).uploads[v.vid];
  std::vector<int64_t> ids;
  // A list waiting in the pending change comes first, because a client editing a live upload saves
  // against that list and not the online one.
  if (u.pending.is_object() && u.pending.contains("parts") && u.pending["parts"].is_array()) {
    for (const json& x : u.pending["parts"]) ids.push_back(x.value("id", int64_t{0}));
    return ids;
  }
  if (!u.versionPartIds.empty()) return u.versionPartIds;
  for (const area_video::Part& part : v.parts) ids.push_back(part.id);
  return ids;
}

// The format rules the client checks too; a violation is a 422.
void checkFields(fake::FakePlatform& p, const area_video::Video& v, const json& body) {
  // Call it for a key that is present: body is const, and indexing it with a missing key is
  // undefined. The conditions below therefore test contains first.
  const auto text = [&](const char* k) { return body[k].is_string() ? body[k].get<std::string>() : std::string(); };
  // Types are settled here, before lengths and values, so applyContent and applySettings can
  // assign these keys without a conversion error.
  for (const char* k : {"title", "description", "source_url", "copyright", "visibility"})
    if (body.contains(k) && !body[k].is_string()) throw HttpError(422, std::string(k) + " 必须是文本");
  if (body.contains("title") && codePoints(text("title")) > 80) throw HttpError(422, "标题最多 80 字");
  if (body.contains("description") && codePoints(text("description")) > 2000) throw HttpError(422, "简介最多 2000 字");
  if (body.contains("copyright") && text("copyright") != "original" && text("copyright") != "repost")
    throw HttpError(422, "copyright 只能是 original 或 repost");
  if (body.contains("visibility") && !std::set<std::string>{"public", "unlisted", "private"}.contains(text("visibility")))
    throw HttpError(422, "visibility 不对");
  for (const char* k : {"allow_danmaku", "allow_comments"})
    if (body.contains(k) && !body[k].is_boolean()) throw HttpError(422, std::string(k) + " 必须是布尔值");
  if (body.contains("tags")) {
    if (!body["tags"].is_array() || body["tags"].size() > 10) throw HttpError(422, "标签最多 10 个");
    for (const json& t : body["tags"])
      if (!t.is_string() || codePoints(t.get<std::string>()) > 20) throw HttpError(422, "每个标签最多 20 字");
  }
  // Null takes the shop off the video. Any other value must be a known merchant, which
  // applyContent relies on when it fetches the name with at().
  if (body.contains("shop_id") && !body["shop_id"].is_null()) {
    if (!body["shop_id"].is_number_integer() ||
        !p.model<area_shops::Model>().merchants.contains(body["shop_id"].get<int64_t>()))
      throw HttpError(422, "只能挂本平台正常营业的店");
  }
  if (body.contains("parts")) {
    if (!body["parts"].is_array()) throw HttpError(422, "parts 必须是列表");
    std::vector<int64_t> named, current = effectivePartIds(p, v);
    for (const json& x : body["parts"]) {
      if (!x.is_object() || !x.contains("id") || !x["id"].is_number_integer()) throw HttpError(422, "分P 要有 id");
      named.push_back(x["id"].get<int64_t>());
    }
    // Both lists are sorted because a save may reorder parts but not add or lose any. For parts 7,
    // 8 and 9, sending 9, 7, 8 passes as a new order; sending 8, 7 from a page read before 9 was
    // attached is a 409, and so is naming one twice.
    std::sort(named.begin(), named.end());
    std::sort(current.begin(), current.end());
    // A part attached since the client last read the upload must never vanish by a save.
    if (named != current) throw HttpError(409, "分P 有变动,刷新后再保存");
  }
}

// Where a chosen cover shows: its stored file ("" for none).
std::string coverPreviewOf(const json& mediaId) {
  return mediaId.is_number_integer() ? fileUrl(mediaId.get<int64_t>()) : "";
}

// Content keys of a draft (or a rejected or failed upload) applied in place.
void applyContent(fake::FakePlatform& p, area_video::Video& v, const json& body) {
  // Expects a body that checkFields has accepted; a key left out keeps its old value.
  Upload& u = model(p).uploads[v.vid];
  if (body.contains("title")) v.title = body["title"];
  if (body.contains("description")) v.description = body["description"];
  if (body.contains("zone")) v.zone = body["zone"].is_string() ? body["zone"].get<std::string>() : "";
  if (body.contains("tags")) v.tags = body["tags"].get<std::vector<std::string>>();
  if (body.contains("copyright")) u.copyright = body["copyright"];
  if (body.contains("source_url")) u.sourceUrl = body["source_url"];
  if (body.contains("shop_id")) {
    // The shop's name is copied at this moment, so a later change of the merchant's name does not
    // reach the record until the shop is set again.
    u.shopId = body["shop_id"];
    const auto& merchants = p.model<area_shops::Model>().merchants;
    u.shop = u.shopId.is_null() ? json(nullptr)
                                : json{{"id", u.shopId}, {"name", merchants.at(u.shopId.get<int64_t>()).value("name", "")}};
  }
  if (body.contains("shop_collab")) u.shopCollab = body["shop_collab"];
  if (body.contains("cover_media_id")) {
    u.coverMediaId = body["cover_media_id"];
    // The preview is derived from the id and has to change with it; clearing the cover also
    // empties the preview.
    u.coverPreview = coverPreviewOf(u.coverMediaId);
  }
  if (body.contains("parts")) {
    // Rebuilds the list in the order the save names. Each id must belong to a part of this video,
    // since the search result is used without a test. A part named without a title keeps the one
    // it had.
    std::vector<area_video::Part> ordered;
    for (const json& x : body["parts"]) {
      auto it = std::find_if(v.parts.begin(), v.parts.end(), [&](const area_video::Part& q) { return q.id == x["id"]; });
      area_video::Part part = *it;
      if (x.contains("title") && x["title"].is_string()) part.title = x["title"];
      ordered.push_back(part);
    }
    v.parts = ordered;
  }
}

// These keys take effect at once in any state that may be edited, even on a live upload, because
// they need no review.
void applySettings(fake::FakePlatform& p, area_video::Video& v, const json& body) {
  Upload& u = model(p).uploads[v.vid];
  if (body.contains("visibility")) u.visibility = body["visibility"];
  if (body.contains("allow_danmaku")) v.allowDanmaku = body["allow_danmaku"];
  if (body.contains("allow_comments")) v.allowComments = body["allow_comments"];
  if (body.contains("scheduled_at")) u.scheduledAt = body["scheduled_at"];
}

void changed(fake::FakePlatform& p, const area_video::Video& v) {
  area_chat::userEvent(p, v.ownerId, "video", {{"vid", v.vid}});
}

Reply patchUpload(fake::FakePlatform& p, Request& req) {
  const fake::User& me = p.requireUser(req);
  area_video::Video& v = ownUpload(p, req, me.id);
  Upload& u = model(p).uploads[v.vid];
  const json body = req.objectBody();
  // One content key is enough to make the whole request a content edit, and the request is then
  // refused as a whole while content is locked.
  bool content = false;
  for (const auto& [k, _] : body.items()) content = content || kContentKeys.contains(k);
  const bool pendingBusy = u.pending.is_object() && (u.pending["state"] == "processing" || u.pending["state"] == "reviewing");
  if (v.status == "removed") throw HttpError(409, "稿件已下架,不能修改");
  // Locks content while somebody is working on it. Settings still go through: a body with just
  // "visibility" succeeds during review, while one that also has "title" is a 409.
  if (content && (v.status == "processing" || v.status == "reviewing" || (isLive(v.status) && pendingBusy)))
    throw HttpError(409, "稿件正在转码或审核,内容暂时不能改");
  // Runs before anything is written, so a refused save leaves both settings and content untouched.
  checkFields(p, v, body);
  applySettings(p, v, body);
  if (content && isLive(v.status)) {
    // The online version stays; the edits wait in a change for review.
    if (!u.pending.is_object() || u.pending["state"] != "editing")
      u.pending = {{"state", "editing"}, {"state_label", "改动未提交"}, {"fields", json::object()}};
    // Edits add up over several saves: a new title replaces the earlier one and other fields stay.
    // Settings were applied above and are skipped. Parts are kept beside "fields", where
    // effectivePartIds and approve look for them.
    for (const auto& [k, val] : body.items()) {
      if (!kContentKeys.contains(k)) continue;
      if (k == "parts") u.pending["parts"] = val;
      else u.pending["fields"][k] = val;
      if (k == "cover_media_id") u.pending["cover_preview"] = coverPreviewOf(val);
    }
  } else if (content) {
    applyContent(p, v, body);
  }
  changed(p, v);
  return Reply::json(creatorRecord(p, v.vid));
}

// A part without a state entry is already online and so counts as finished.
bool anyProcessing(fake::FakePlatform& p, const area_video::Video& v) {
  return std::any_of(v.parts.begin(), v.parts.end(), [&](const area_video::Part& part) {
    auto it = model(p).parts.find(part.id);
    return it != model(p).parts.end() && it->second.status == "processing";
  });
}

Reply submitUpload(fake::FakePlatform& p, Request& req) {
  const fake::User& me = p.requireUser(req);
  area_video::Video& v = ownUpload(p, req, me.id);
  Upload& u = model(p).uploads[v.vid];
  if (isLive(v.status)) {
    // A change can be submitted while it is being edited. One that was rejected or failed must
    // first be edited again, which starts a fresh change in patchUpload.
    if (!u.pending.is_object() || u.pending["state"] != "editing") throw HttpError(409, "没有可提交的改动");
    const bool processing = anyProcessing(p, v);
    // The upload's own status stays as it is, so the online version remains up while the change is
    // transcoded or reviewed.
    u.pending["state"] = processing ? "processing" : "reviewing";
    u.pending["state_label"] = processing ? "改动转码中" : "改动审核中";
    u.pending["submitted_at"] = fake::stamp();
  } else {
    if (v.status != "draft" && v.status != "rejected" && v.status != "failed") throw HttpError(409, "这个稿件现在不能提交");
    if (v.title.empty() || v.parts.empty()) throw HttpError(422, "要有标题和至少一个分P");
    // The state of the parts picks the next step: one part still in the transcoder gives
    // "processing", otherwise the upload goes straight to "reviewing".
    v.status = anyProcessing(p, v) ? "processing" : "reviewing";
    u.submittedAt = fake::stamp();
    // The previous outcome is wiped so that the record does not show an old reason beside a new
    // submission. The decisions list still holds it.
    u.rejectCode = u.rejectLabel = u.rejectNote = u.failReason = "";
  }
  changed(p, v);
  return Reply::json(creatorRecord(p, v.vid));
}

Reply discardChange(fake::FakePlatform& p, Request& req) {
  const fake::User& me = p.requireUser(req);
  area_video::Video& v = ownUpload(p, req, me.id);
  Upload& u = model(p).uploads[v.vid];
  // Without a pending change nothing is altered or announced and the current record is returned,
  // so repeating the call does no harm.
  if (u.pending.is_object()) {
    if (u.pending["state"] == "reviewing") throw HttpError(409, "改动正在审核,不能放弃");
    // Parts uploaded for the change go with it.
    std::set<int64_t> online(u.versionPartIds.begin(), u.versionPartIds.end());
    // A part goes when it has a state entry, meaning it was attached since the last approval, and
    // is not in the listed online version. Erasing the entry as well makes a transcoding job still
    // on its way end quietly.
    std::erase_if(v.parts, [&](const area_video::Part& part) {
      const bool added = model(p).parts.contains(part.id) && !online.contains(part.id);
      if (added) model(p).parts.erase(part.id);
      return added;
    });
    u.pending = nullptr;
    changed(p, v);
  }
  return Reply::json(creatorRecord(p, v.vid));
}


// ---- figures, the list by status, appeals and deletion

const char* const kMetrics[] = {"views", "likes", "coins", "favorites", "comments", "danmaku", "shares"};

// The Beijing date `back` days before today.
std::string beijingDay(int back) {
  // Shifts the clock by eight hours and reads it as UTC, so the host's time zone does not matter.
  // At 20:00 UTC on the 1st it is 04:00 on the 2nd in Beijing, and back = 0 gives the 2nd.
  const std::time_t t = static_cast<std::time_t>(fake::wallSec()) + 8 * 3600 - static_cast<std::time_t>(back) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

bool inTab(const std::string& tab, const std::string& status) {
  if (tab == "all") return status != "deleted";
  static const std::map<std::string, std::set<std::string>> tabs = {
      {"processing", {"draft", "processing", "failed"}}, {"reviewing", {"reviewing"}},
      {"published", {"published", "scheduled"}},          {"rejected", {"rejected"}},
      {"removed", {"removed"}}};
  auto it = tabs.find(tab);
  // Drafts and failed uploads are listed under "processing", scheduled ones under "published". An
  // unknown tab matches nothing and so gives an empty list rather than an error.
  return it != tabs.end() && it->second.contains(status);
}

// Every video of the user is one of their uploads, also those other seeds made for them.
std::vector<area_video::Video*> uploadsOf(fake::FakePlatform& p, int64_t uid) {
  std::vector<area_video::Video*> out;
  for (auto& [vid, v] : p.model<area_video::Model>().videos)
    if (v.ownerId == uid) out.push_back(&v);
  // Newest first.
  std::sort(out.begin(), out.end(), [](const area_video::Video* a, const area_video::Video* b) { return a->serial > b->serial; });
  return out;
}

// One metric of an upload over the last 30 days: what the seed counted on each day, and
// whatever the video has beyond them counted as today's, so the days sum to its total.
std::vector<int64_t> daysOf(fake::FakePlatform& p, const std::string& vid, const std::string& metric, int64_t total) {
  // An upload without seeded figures starts from thirty zeros, which puts its whole total on
  // today.
  std::vector<int64_t> days(30, 0);
  if (auto v = model(p).seededDays.find(vid); v != model(p).seededDays.end())
    if (auto m = v->second.find(metric); m != v->second.end()) days = m->second;
  int64_t seeded = 0;
  for (int64_t n : days) seeded += n;
  // The last entry is today. With 100 seeded, 4 of them today, a total of 103 makes today 7 and a
  // total of 98 makes it 2. The floor of 0 keeps a larger drop from showing a negative day.
  days.back() = std::max<int64_t>(0, days.back() + total - seeded);
  return days;
}

// The video's own counts, as its card tells them.
json totalsOf(fake::FakePlatform& p, const std::string& vid) {
  // Taken from the same card that viewers get, so these figures cannot drift from the video page.
  // The comment and danmaku counts are renamed to match kMetrics.
  const json card = area_video::videoCard(p, vid, std::nullopt);
  return {{"views", card["views"]},         {"likes", card["likes"]},          {"coins", card["coins"]},
          {"favorites", card["favorites"]}, {"comments", card["comment_count"]}, {"danmaku", card["danmaku_count"]},
          {"shares", card["shares"]}};
}

json overviewOf(fake::FakePlatform& p, int64_t uid) {
  json videos = json::object();
  json ranges = json::object();
  const std::pair<const char*, int> spans[] = {{"today", 1}, {"last_7_days", 7}, {"last_30_days", 30}};
  // Setting zeros first gives a user without uploads complete figures, and the sums below need a
  // number to start from.
  for (const char* r : {"totals", "today", "last_7_days", "last_30_days"})
    for (const char* m : kMetrics) ranges[r][m] = 0;
  for (const area_video::Video* v : uploadsOf(p, uid)) {
    videos[v->status] = videos.value(v->status, 0) + 1;
    const json st = statsOf(p, v->vid);
    for (const char* m : kMetrics) ranges["totals"][m] = ranges["totals"][m].get<int64_t>() + st["totals"][m].get<int64_t>();
    const json& days = st["days"];
    // Takes the last n of the thirty days, oldest first: n = 7 reads entries 23 to 29, and n = 1
    // just today.
    for (const auto& [key, n] : spans)
      for (size_t i = days.size() - size_t(n); i < days.size(); ++i)
        for (const char* m : kMetrics) ranges[key][m] = ranges[key][m].get<int64_t>() + days[i][m].get<int64_t>();
  }
  // One number per fact: the fans the space counts, the coins the uploads' figures count.
  const auto& follows = p.model<area_video::Model>().follows;
  // Each entry pairs a follower with the one followed, so the fans are those whose second value is
  // this user.
  const int64_t fans = std::count_if(follows.begin(), follows.end(), [uid](const auto& f) { return f.second == uid; });
  json out = {{"fans", fans}, {"coins", ranges["totals"]["coins"]}, {"videos", videos}};
  out.update(ranges);
  return out;
}

// The decision an appeal answers: the last bad one, while it may be appealed.
json* appealTarget(Upload& u, const area_video::Video& v) {
  // Points into u.decisions, so the caller must be done with the pointer before that list grows.
  json* last = nullptr;
  for (json& d : u.decisions) {
    const std::string a = d.value("action", "");
    if (a == "reject" || a == "reject_changes" || a == "remove") last = &d;
  }
  if (last == nullptr || !last->value("can_appeal", false)) return nullptr;
  const std::string a = last->value("action", "");
  // The last bad decision must still match the present state. After a rejected upload is
  // resubmitted its status is "reviewing", so the old rejection can no longer be appealed even
  // though its can_appeal is true.
  const bool changeRejected = u.pending.is_object() && u.pending.value("state", "") == "rejected";
  if ((a == "reject" && v.status == "rejected") || (a == "remove" && v.status == "removed") ||
      (a == "reject_changes" && changeRejected))
    return last;
  return nullptr;
}

Reply appealUpload(fake::FakePlatform& p, Request& req) {
  const fake::User& me = p.requireUser(req);
  area_video::Video& v = ownUpload(p, req, me.id);
  Upload& u = model(p).uploads[v.vid];
  const json body = req.objectBody();
  const std::string text = body.contains("text") && body["text"].is_string() ? body["text"].get<std::string>() : "";
  if (codePoints(text) < 5) throw HttpError(422, "申诉理由至少写 5 个字");
  if (codePoints(text) > 500) throw HttpError(422, "申诉理由最多 500 字");
  json* target = appealTarget(u, v);
  if (target == nullptr) throw HttpError(409, "这个结论不能申诉或已经申诉过了");
  (*target)["can_appeal"] = false;  // one appeal per decision
  // The new entry, including the id read through target, is built before the list grows; target
  // must not be used after this line.
  u.decisions.push_back({{"id", p.nextId()}, {"action", "appeal"}, {"action_label", "申诉"}, {"note", text},
                         {"created_at", fake::stamp()}, {"can_appeal", false}, {"appeal_state", "pending"},
                         {"appeal_of", (*target)["id"]}});
  changed(p, v);
  return Reply::json({{"ok", true}});
}

Reply deleteUpload(fake::FakePlatform& p, Request& req) {
  const fake::User& me = p.requireUser(req);
  auto& videos = p.model<area_video::Model>().videos;
  auto it = videos.find(req.param("vid"));
  if (it == videos.end()) throw HttpError(404, "稿件不存在");
  // Unlike ownUpload, this tells the two cases apart: an unknown vid is a 404 and somebody else's
  // video a 403.
  if (it->second.ownerId != me.id) throw HttpError(403, "只能删除自己的稿件");
  // Copied because the video holding it is erased below, while the remaining clean-up and the
  // event still need it.
  const std::string vid = it->second.vid;
  // Done while the video still exists, since its part list is the way to find the states. Jobs
  // still waiting for these parts then find no entry and stop.
  for (const area_video::Part& part : it->second.parts) model(p).parts.erase(part.id);
  std::erase_if(model(p).attached, [&](const auto& e) { return e.first.first == vid; });
  videos.erase(it);
  model(p).uploads.erase(vid);
  model(p).seededDays.erase(vid);
  area_chat::userEvent(p, me.id, "video", {{"vid", vid}});
  return Reply::empty();
}

void installLists(fake::FakePlatform& p) {
  p.route("GET", "/video/v1/creator/overview", [&p](Request& req) {
    return Reply::json(overviewOf(p, p.requireUser(req).id));
  });
  p.route("GET", "/video/v1/creator/videos", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const std::string status = req.queryValue("status").value_or("all");
    std::vector<json> rows;
    for (const area_video::Video* v : uploadsOf(p, me.id))
      if (inTab(status, v->status)) rows.push_back(creatorRecord(p, v->vid));
    return area_video::cursorReply(req, rows);
  });
  p.route("GET", "/video/v1/creator/videos/{vid}/stats", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const std::string vid = ownUpload(p, req, me.id).vid;
    const std::string days = req.queryValue("days").value_or("");
    // The series has a fixed length of thirty days, so the parameter must be given and must be 30.
    if (days != "30") throw HttpError(422, "days 只能是 30");
    return Reply::json(statsOf(p, vid));
  });
  p.route("POST", "/video/v1/videos/{vid}/appeal", [&p](Request& req) { return appealUpload(p, req); });
  p.route("DELETE", "/video/v1/videos/{vid}", [&p](Request& req) { return deleteUpload(p, req); });
}

void install(fake::FakePlatform& p) {
  installLists(p);
  // Covers, uploaded or taken from a part by the transcoder, at the address they are named by.
  p.route("GET", "/media/v1/files/{id}", [&p](Request& req) {
    const area_uploads::Stored* s = storedMedia(p, fake::pathId(req));
    // Serves covers alone: a video source, though it sits in the same list, is a 404 here.
    if (s == nullptr || s->kind != "cover" || s->bytes.empty()) throw HttpError(404, "文件不存在");
    // The type is read from the first bytes, as frames from the transcoder are PNG; anything else
    // is labelled JPEG.
    return Reply::text(200, s->bytes, s->bytes.starts_with("\x89PNG") ? "image/png" : "image/jpeg");
  });
  p.route("POST", "/video/v1/uploads/videos", [&p](Request& req) { return createDraft(p, req); });
  p.route("GET", "/video/v1/creator/videos/{vid}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    return Reply::json(creatorRecord(p, ownUpload(p, req, me.id).vid));
  });
  p.route("POST", "/video/v1/videos/{vid}/parts", [&p](Request& req) { return attachPart(p, req); });
  p.route("DELETE", "/video/v1/videos/{vid}/parts/{id}", [&p](Request& req) { return deletePart(p, req); });
  p.route("PATCH", "/video/v1/videos/{vid}", [&p](Request& req) { return patchUpload(p, req); });
  p.route("POST", "/video/v1/videos/{vid}/submit", [&p](Request& req) { return submitUpload(p, req); });
  p.route("DELETE", "/video/v1/videos/{vid}/changes", [&p](Request& req) { return discardChange(p, req); });
}

// One upload of the demo user's in each status the creator pages tell apart.
void seed(fake::FakePlatform& p) {
  p.seedFirst("auth");
  p.seedFirst("video_me");  // the demo user's fans, who watch and react below
  p.seedFirst("video_vertical");  // its upright videos of the demo user's: older than these
  const int64_t me = area_auth::demoUser(p);
  std::string lastVid;
  // Returns the upload's record for the caller to finish and leaves its vid in lastVid, which the
  // next call overwrites. Some of these references are used after further uploads have been added,
  // so the container must keep them valid as it grows.
  const auto add = [&](const std::string& title, const std::string& status, std::vector<int64_t> parts) -> Upload& {
    const std::string vid = area_video::addVideo(p, me, title, parts);
    lastVid = vid;
    area_video::Video& v = p.model<area_video::Model>().videos.at(vid);
    v.status = status;
    // Live and removed uploads keep a publication time, the latter because they were out once.
    if (!isLive(status) && status != "removed") v.publishedAt = "";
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
  const std::string publishedVid = lastVid;
  published.pending = {{"state", "editing"}, {"state_label", "改动未提交"}, {"fields", {{"title", "厨房改造全过程(完整版)"}}}};
  // A published video whose pending change is in the given state: its old title stays online while
  // the change carries the new one.
  const auto change = [&](const std::string& title, const std::string& state, const std::string& label) -> Upload& {
    Upload& u = add(title, "published", {200000});
    u.pending = {{"state", state}, {"state_label", label}, {"fields", {{"title", title + "(新版)"}}},
                 {"submitted_at", fake::stamp(-60)}};
    return u;
  };
  change("阳台种菜一年", "processing", "改动转码中");
  change("自行车通勤指南", "reviewing", "改动审核中");
  Upload& changeRejected = change("二手相机选购", "rejected", "改动未通过");
  changeRejected.pending["reject_label"] = "标题党";
  changeRejected.pending["reject_note"] = "标题与内容不符";
  change("猫咪的一天", "failed", "改动转码失败").pending["fail_reason"] = "新加的分P 转码失败";
  add("海边日落延时", "draft", {40000, 50000});
  {
    // A draft whose second part failed to transcode.
    const area_video::Part& second = p.model<area_video::Model>().videos.at(lastVid).parts.at(1);
    // Gives the part a state entry by hand, which partRecord shows in place of "ready". The first
    // part has no entry and reads as ready.
    model(p).parts[second.id] = PartState{.status = "failed", .error = "无法识别的视频格式", .mediaId = 0,
                                          .coverCandidates = json::array()};
  }
  Upload& rejected = add("街头采访合集", "rejected", {90000});
  rejected.rejectCode = "copyright";
  rejected.rejectLabel = "版权问题";
  rejected.rejectNote = "画面含未授权的影视片段";
  // Marked can_appeal and matching the status, so appealTarget accepts it; the rejected upload
  // with can_appeal false further down gets a 409 instead.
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
  // The change that was turned down may be appealed; its "reject_changes" says so.
  changeRejected.decisions = json::array({{{"id", p.nextId()}, {"action", "reject_changes"}, {"action_label", "改动退回"},
                                           {"reason_label", "标题党"}, {"note", "标题与内容不符"},
                                           {"created_at", fake::stamp(-90)}, {"can_appeal", true}, {"appeal_state", nullptr}}});
  Upload& final = add("路边摊测评", "rejected", {60000});
  final.rejectLabel = "低质内容";
  final.decisions = json::array({{{"id", p.nextId()}, {"action", "reject"}, {"action_label", "退回"},
                                  {"reason_label", "低质内容"}, {"created_at", fake::stamp(-60 * 30)},
                                  {"can_appeal", false}, {"appeal_state", nullptr}}});
  Upload& appealed = add("地铁站的早晨", "rejected", {60000});
  appealed.rejectLabel = "画面不清";
  // Taken ahead because two decisions need it: the rejection carries it as its id and the appeal
  // refers back to it in appeal_of.
  const int64_t rejectId = p.nextId();
  appealed.decisions = json::array({{{"id", rejectId}, {"action", "reject"}, {"action_label", "退回"},
                                     {"reason_label", "画面不清"}, {"created_at", fake::stamp(-60 * 40)},
                                     {"can_appeal", false}, {"appeal_state", nullptr}},
                                    {{"id", p.nextId()}, {"action", "appeal"}, {"action_label", "申诉"},
                                     {"note", "原片就是 4K,是转码的问题"}, {"created_at", fake::stamp(-60 * 20)},
                                     {"can_appeal", false}, {"appeal_state", "pending"}, {"appeal_of", rejectId}}});
  Upload& removedAppealable = add("夜市小吃地图", "removed", {90000});
  removedAppealable.rejectLabel = "涉嫌广告";
  removedAppealable.decisions = json::array({{{"id", p.nextId()}, {"action", "remove"}, {"action_label", "下架"},
                                              {"reason_label", "涉嫌广告"}, {"created_at", fake::stamp(-60 * 5)},
                                              {"can_appeal", true}, {"appeal_state", nullptr}}});
  add("宠物店打工日记", "reviewing", {120000});
  add("跨年烟花", "scheduled", {30000});  // no time yet
  // Published uploads with figures; one peaks at 12,345 views on a day.
  const std::pair<const char*, int64_t> withFigures[] = {
      {"一人食:番茄牛腩", 12345}, {"周末爬山记", 820}, {"旧书店探访", 310},  {"十分钟早餐合集", 4600},
      {"家里的多肉们", 95},       {"雨天的咖啡馆", 1500}, {"骑行川藏线 Day1", 7200}};
  // The peak sets the size of the whole audience, as seedAudience derives the views of all days,
  // and from them the reactions, from it.
  for (const auto& [title, peak] : withFigures) {
    add(title, "published", {180000});
    seedAudience(p, lastVid, peak);
  }
  // lastVid is still the last upload of the loop above, so that one becomes the unlisted example.
  model(p).uploads[lastVid].visibility = "unlisted";
  // Reaches the published uploads that have a record here but no figures yet. Most peak between
  // 100 and 340 views depending on their serial: serial 9 gives 9 % 7 * 40 + 100 = 180.
  for (auto& [vid, v] : p.model<area_video::Model>().videos)
    if (v.ownerId == me && v.status == "published" && model(p).uploads.contains(vid) && !model(p).seededDays.contains(vid))
      seedAudience(p, vid, vid == publishedVid ? 2300 : 100 + v.serial % 7 * 40);
  // The coins the fans gave came in over the month: the ledgers in time order again.
  area_video_me::settleLedger(p, me);
  for (const auto& [fan, followed] : p.model<area_video::Model>().follows)
    if (followed == me) area_video_me::settleLedger(p, fan);
}

}  // namespace

// The full picture of an upload as its owner sees it, and the reply of most handlers here. The
// video must exist, or at() throws.
json creatorRecord(fake::FakePlatform& p, const std::string& vid) {
  const area_video::Video& v = p.model<area_video::Model>().videos.at(vid);
  // Creates an empty record on first use, which is how videos made by other seeds can be listed as
  // uploads as well.
  const Upload& u = model(p).uploads[vid];
  json parts = json::array();
  int64_t duration = 0;
  for (size_t i = 0; i < v.parts.size(); ++i) {
    parts.push_back(partRecord(p, v, v.parts[i], i));
    // A part still in the transcoder adds 0, so the total grows once its length is known.
    duration += v.parts[i].durationMs;
  }
  const auto orNull = [](const std::string& s) { return s.empty() ? json(nullptr) : json(s); };
  // A live upload's online version: the listed ids, else every part that is online.
  std::vector<int64_t> versionIds = u.versionPartIds;
  // Parts with a state entry are not online yet and are left out. For an upload that is not live
  // the list stays as stored, usually empty.
  if (versionIds.empty() && isLive(v.status))
    for (const area_video::Part& part : v.parts)
      if (!model(p).parts.contains(part.id)) versionIds.push_back(part.id);
  // The card's counts are the video's own (the same the figures and the video page tell).
  json record = area_video::videoCard(p, vid, v.ownerId);
  record.update({{"duration_ms", duration},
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
          {"version_part_ids", versionIds},
          {"pending", u.pending},
          {"decisions", u.decisions}});
  return record;
}


// Accepts whatever is waiting: the pending change of a live upload, or otherwise the upload
// itself, which also brings a rejected or removed one back after an appeal.
void approve(fake::FakePlatform& p, const std::string& vid) {
  area_video::Video& v = p.model<area_video::Model>().videos.at(vid);
  Upload& u = model(p).uploads[vid];
  if (isLive(v.status) && u.pending.is_object()) {
    // Puts the parts back beside the other fields, giving the same shape as a save, so
    // applyContent can treat a change like a draft's edit.
    json content = u.pending["fields"];
    if (u.pending.contains("parts")) content["parts"] = u.pending["parts"];
    applyContent(p, v, content);
    u.pending = nullptr;
  } else {
    // A set time makes the upload scheduled, a null one publishes it at once.
    v.status = u.scheduledAt.is_null() ? "published" : "scheduled";
    v.publishedAt = fake::stamp();
  }
  // With the entries gone partRecord shows these parts as online, and discardChange will no longer
  // take them for additions.
  for (const area_video::Part& part : v.parts) model(p).parts.erase(part.id);  // all online now
  // An empty list means that every part belongs to the version, which is true now that the states
  // are cleared.
  u.versionPartIds.clear();
  u.decisions.push_back({{"id", p.nextId()}, {"action", "approve"}, {"action_label", "通过"},
                         {"created_at", fake::stamp()}, {"can_appeal", false}, {"appeal_state", nullptr}});
  changed(p, v);
}

void reject(fake::FakePlatform& p, const std::string& vid, const std::string& code, const std::string& label,
            const std::string& note) {
  area_video::Video& v = p.model<area_video::Model>().videos.at(vid);
  Upload& u = model(p).uploads[vid];
  // A change to a live upload is turned down by itself: the online version and its status stay,
  // and the reason goes into the change rather than the upload's own reject fields.
  if (isLive(v.status) && u.pending.is_object()) {
    u.pending["state"] = "rejected";
    u.pending["state_label"] = "改动未通过";
    u.pending["reject_code"] = code;
    u.pending["reject_label"] = label;
    u.pending["reject_note"] = note;
  } else {
    v.status = "rejected";
    u.rejectCode = code;
    u.rejectLabel = label;
    u.rejectNote = note;
  }
  u.decisions.push_back({{"id", p.nextId()}, {"action", "reject"}, {"action_label", "退回"}, {"reason_code", code},
                         {"reason_label", label}, {"note", note}, {"created_at", fake::stamp()},
                         {"can_appeal", true}, {"appeal_state", nullptr}});
  changed(p, v);
}

json statsOf(fake::FakePlatform& p, const std::string& vid) {
  const json totals = totalsOf(p, vid);
  std::map<std::string, std::vector<int64_t>> series;
  for (const char* m : kMetrics) series[m] = daysOf(p, vid, m, totals[m].get<int64_t>());
  json days = json::array();
  // Oldest day first, ending with back = 0, so entry 29 is today. daysOf relies on the same order
  // when it adds the remainder to its last entry.
  for (int i = 0; i < 30; ++i) {
    json d = {{"day", beijingDay(29 - i)}};
    for (const char* m : kMetrics) d[m] = series[m][size_t(i)];
    days.push_back(d);
  }
  return {{"totals", totals}, {"days", days}};
}

namespace {

// `total` spread over the days in proportion to `weights` (the largest remainders first).
std::vector<int64_t> spread(int64_t total, const std::vector<int64_t>& weights) {
  int64_t sum = 0;
  for (int64_t w : weights) sum += w;
  std::vector<int64_t> out(weights.size(), 0);
  // Nothing can be shared out without weight, so the days stay zero whatever the total is.
  if (sum <= 0) return out;
  std::vector<std::pair<int64_t, size_t>> rest;
  int64_t given = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    // Integer division leaves a few units over. A total of 5 over weights 1, 1, 2 first gives 1,
    // 1, 2 with remainders 1, 1, 2; the unit left goes to the largest remainder and the result is
    // 1, 1, 3.
    out[i] = total * weights[i] / sum;
    given += out[i];
    rest.push_back({total * weights[i] % sum, i});
  }
  std::sort(rest.begin(), rest.end(), std::greater<>());
  // Fewer units are left than there are weights, so one pass hands them out. Between equal
  // remainders the later day comes first, as the pairs are sorted downwards with the index second.
  for (size_t k = 0; given < total && k < rest.size(); ++k, ++given) ++out[rest[k].second];
  return out;
}

}  // namespace

// Fills thirty days of figures together with the likes, coins, favourites, comments and danmaku
// behind them, so that cards and charts agree. The video needs at least one part, as the danmaku
// go to its first.
void seedAudience(fake::FakePlatform& p, const std::string& vid, int64_t peak) {
  auto& vm = p.model<area_video::Model>();
  area_video::Video& v = vm.videos.at(vid);
  std::vector<int64_t> fans;
  for (const auto& [follower, followed] : vm.follows)
    if (followed == v.ownerId) fans.push_back(follower);
  // A rise to the peak ten days ago, then a slow fall.
  std::vector<int64_t> views;
  // Entry 19 is the peak. For 12345 the first day has 617 views, entry 19 has 12345, entry 20
  // drops to 11222 and today has 1122.
  for (int64_t at = 0; at < 30; ++at) views.push_back(at <= 19 ? peak * (at + 1) / 20 : peak * (30 - at) / 11);
  int64_t seen = 0;
  for (int64_t n : views) seen += n;
  auto& days = model(p).seededDays[vid];
  days["views"] = views;
  // Equal to the sum of the days, so daysOf finds no remainder to add to today's views.
  v.views = seen;
  v.publishedAt = fake::stamp(-30 * 24 * 60 - 60);  // out before its first day of views
  const json video = {{"vid", vid}, {"title", v.title}};
  // Each reaction is one fan's, on its day (`back` days ago), at most once a fan; a fan who
  // cannot (no coin left) is passed over, and the day counts what was made.
  size_t next = static_cast<size_t>(v.serial);
  const auto each = [&](const char* metric, int64_t per, int64_t most, const std::function<bool(int64_t, int)>& act) {
    // The number wanted is the smallest of one per so many views, the cap and the number of fans:
    // 24,000 views at 120 each ask for 200 likes, capped at 150, and fewer if there are fewer
    // fans.
    std::vector<int64_t> wanted = spread(std::min({seen / per, most, static_cast<int64_t>(fans.size())}), views);
    std::vector<int64_t>& made = days[metric] = std::vector<int64_t>(30, 0);
    // Runs on over all thirty days, so no fan is asked twice for one metric; when the fans run
    // out, the remaining days get nothing. next carries over between metrics and starts at the
    // video's serial, so different videos begin with different fans.
    size_t tried = 0;
    for (int i = 0; i < 30; ++i)
      for (int64_t k = 0; k < wanted[size_t(i)] && tried < fans.size(); ++tried)
        if (act(fans[next++ % fans.size()], 29 - i)) ++made[size_t(i)], ++k;
  };
  // The extra 45 minutes put even today's reactions in the past.
  const auto on = [](int back) { return fake::stamp(-back * 24 * 60 - 45); };
  each("likes", 120, 150, [&](int64_t fan, int) { return v.likedBy.insert(fan).second; });
  each("coins", 800, 20, [&](int64_t fan, int back) {
    // Refusing here makes each pass on to the next fan without counting a coin, so balances do not
    // go below zero through the seed.
    if (area_video::coinBalanceOf(p, fan) < 1 || v.coinsBy[fan] >= area_video::coinMaxOf(v)) return false;
    v.coinsBy[fan] += 1;
    // Both sides are booked with the same time and video, so the coin a fan gives up is the one
    // the owner receives.
    area_video_me::book(p, fan, -1, "coin_give", on(back), video);
    area_video_me::book(p, v.ownerId, 1, "coin_receive", on(back), video);
    return true;
  });
  each("favorites", 300, 60, [&](int64_t fan, int back) {
    if (!v.favoritedBy.insert(fan).second) return false;
    area_video::defaultFolderOf(p, fan).videos.emplace_back(vid, on(back));
    return true;
  });
  each("comments", 600, 40, [&](int64_t fan, int back) {
    const area_video::Comment c{p.nextId(), vid, fan, std::nullopt, "看完了,收藏了", {}, false, on(back)};
    vm.comments[c.id] = c;
    return true;
  });
  int64_t at = 0;
  each("danmaku", 250, 80, [&](int64_t fan, int) {
    // Walks through the part in fixed steps and wraps at its end, which scatters the danmaku the
    // same way on each run: in a part of 180,000 ms the 22nd falls at 174,218 and the 23rd at
    // 2,137. The max avoids a modulo by zero.
    at = (at + 7919) % std::max<int64_t>(v.parts.front().durationMs, 1);
    area_video::addDanmaku(p, v.parts.front().id, fan,
                           {{"time_ms", at}, {"mode", 1}, {"color", 16777215}, {"size", 25}, {"text", "来了"}});
    return true;
  });
  // Shares are kept as a bare number with no fan behind them, so the days are spread directly and
  // add up to v.shares.
  days["shares"] = spread(seen / 900, views);
  v.shares = seen / 900;
}

std::string sampleSource() {
  const fake_media::Clip clip{fake_media::Format::webm, 360, 2};
  fake::Request whole;  // no Range: the whole file
  return fake_media::serveClip(whole, clip).body;
}

// upheld speaks of the original decision, not of the appeal: true leaves the upload as it was,
// false lets it through.
void resolveAppeal(fake::FakePlatform& p, const std::string& vid, bool upheld) {
  area_video::Video& v = p.model<area_video::Model>().videos.at(vid);
  Upload& u = model(p).uploads[vid];
  for (json& d : u.decisions)
    if (d.value("action", "") == "appeal" && d["appeal_state"] == "pending") d["appeal_state"] = "resolved";
  if (upheld) {
    u.decisions.push_back({{"id", p.nextId()}, {"action", "appeal_upheld"}, {"action_label", "维持原判"},
                           {"created_at", fake::stamp()}, {"can_appeal", false}, {"appeal_state", nullptr}});
  } else {
    // approve records its own decision and sends the event itself; returning right after it keeps
    // the owner from getting two.
    approve(p, vid);
    return;
  }
  changed(p, v);
}

// Marks the whole upload or its pending change as failed and leaves the states of the single parts
// alone. A failed upload can be submitted again as it is, while a failed change has to be edited
// first.
void failTranscode(fake::FakePlatform& p, const std::string& vid, const std::string& reason) {
  area_video::Video& v = p.model<area_video::Model>().videos.at(vid);
  Upload& u = model(p).uploads[vid];
  if (isLive(v.status) && u.pending.is_object()) {
    u.pending["state"] = "failed";
    u.pending["state_label"] = "改动转码失败";
    u.pending["fail_reason"] = reason;
  } else {
    v.status = "failed";
    u.failReason = reason;
  }
  changed(p, v);
}

}  // namespace area_video_creator

FAKE_PLATFORM_AREA(video_creator, area_video_creator::install, area_video_creator::seed);
