/*
 * Reads server JSON into upload, pending-change and decision records, then derives tags, tab
 * membership and summaries from them. `CreatorVideo` keeps the raw object: plain getters look
 * their key up on each call, while the part, decision and pending records are parsed on first use
 * and cached. The `creator_models` functions work on those getters, with `reasonText` shared by
 * the status and pending tags. Equality, hash and JSON of `PartDraft` all use the same title
 * normalisation and have to change together.
 */
#include "app/video/creator/creator_models.h"

#include <ctime>
#include <map>

#include "app/video/creator/upload_form.h"
#include "runtime/text.h"

namespace video {
namespace {

using chat::lenient::_int;
using chat::lenient::_map;
using chat::lenient::_str;
using chat::lenient::_time;
using chat::lenient::at;

// Null and absent give none; anything else the lenient integer.
std::optional<int64_t> intOrNone(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return _int(v);
}

// Only a value that is not a string gives the fallback; an empty string is returned as it is.
std::string textOr(const Json& v, const char* fallback) { return v.is_string() ? v.get<std::string>() : fallback; }

// A missing key, null, 0 or the text "false" all count as true; only a JSON `false` turns the
// setting off.
bool falseOnlyWhenFalse(const Json& v) { return !(v.is_boolean() && !v.get<bool>()); }

}  // namespace

// Anything but an object means there is no pending change, which differs from a change whose
// fields are all empty.
std::optional<PendingChange> PendingChange::fromJson(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  PendingChange c;
  c.state = _str(at(v, "state"));
  c.stateLabel = _str(at(v, "state_label"));
  c.fields = _map(at(v, "fields"));
  // `parts` stays unset when the key is absent or not an array, but an empty array gives an empty
  // list. `pendingSummary` tests only whether it is set, so an empty list still counts as a change
  // to the parts.
  if (const Json& parts = at(v, "parts"); parts.is_array()) {
    std::vector<Json> list;
    for (const Json& e : parts) list.push_back(_map(e));
    c.parts = std::move(list);
  }
  c.submittedAt = _time(at(v, "submitted_at"));
  c.rejectCode = _str(at(v, "reject_code"));
  c.rejectLabel = _str(at(v, "reject_label"));
  c.rejectNote = _str(at(v, "reject_note"));
  c.failReason = _str(at(v, "fail_reason"));
  c.coverPreview = _str(at(v, "cover_preview"));
  return c;
}

Decision Decision::fromJson(const Json& in) {
  const Json v = _map(in);
  Decision d;
  d.id = _int(at(v, "id"));
  d.action = _str(at(v, "action"));
  d.actionLabel = _str(at(v, "action_label"));
  d.reasonCode = _str(at(v, "reason_code"));
  d.reasonLabel = _str(at(v, "reason_label"));
  d.note = _str(at(v, "note"));
  d.createdAt = _time(at(v, "created_at"));
  d.canAppeal = chat::lenient::_bool(at(v, "can_appeal"));
  // Left unset unless the server sent a string, so "no appeal state" stays distinct from an empty
  // one.
  if (const Json& s = at(v, "appeal_state"); s.is_string()) d.appealState = s.get<std::string>();
  return d;
}

// Two drafts are equal when their ids match and their titles normalise to the same text, even if
// the stored titles differ.
bool PartDraft::operator==(const PartDraft& o) const {
  return id == o.id && upload_form::normalizeTitle(title) == upload_form::normalizeTitle(o.title);
}

Json PartDraft::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["title"] = upload_form::normalizeTitle(title);
  return j;
}

// Prints the stored title without normalising it, unlike `toJson`: id 3 with title "x" gives
// "P3:x".
std::string PartDraft::toString() const { return "P" + std::to_string(id) + ":" + title; }

std::string CreatorTag::toString() const { return detail.empty() ? label : label + "(" + detail + ")"; }

// The card is parsed at once from the same map that is kept in `raw_`, so both describe one reply.
CreatorVideo CreatorVideo::fromJson(const Json& v) {
  CreatorVideo c;
  c.raw_ = _map(v);
  c.card_ = VideoCard::fromJson(c.raw_);
  return c;
}

// A record without a status counts as a draft, which `inCreatorTab` places in the processing tab.
std::string CreatorVideo::status() const { return textOr(at(raw_, "status"), "draft"); }
std::string CreatorVideo::statusLabel() const { return _str(at(raw_, "status_label")); }

// Trimming only decides whether the title is blank; a title with text comes back with its outer
// spaces intact.
std::string CreatorVideo::displayTitle() const {
  return text::trim(card_.title).empty() ? "未命名稿件" : card_.title;
}

std::optional<WallTime> CreatorVideo::createdAt() const { return _time(at(raw_, "created_at")); }
std::optional<WallTime> CreatorVideo::submittedAt() const { return _time(at(raw_, "submitted_at")); }
std::optional<WallTime> CreatorVideo::scheduledAt() const { return _time(at(raw_, "scheduled_at")); }

// Any value other than exactly "repost", including a missing one, reads as "original".
std::string CreatorVideo::copyright() const {
  const Json& v = at(raw_, "copyright");
  return v.is_string() && v.get<std::string>() == "repost" ? "repost" : "original";
}

std::string CreatorVideo::description() const { return _str(at(raw_, "description")); }
std::string CreatorVideo::sourceUrl() const { return _str(at(raw_, "source_url")); }
std::string CreatorVideo::visibility() const { return textOr(at(raw_, "visibility"), "public"); }
bool CreatorVideo::allowComments() const { return falseOnlyWhenFalse(at(raw_, "allow_comments")); }
bool CreatorVideo::allowDanmaku() const { return falseOnlyWhenFalse(at(raw_, "allow_danmaku")); }

std::optional<Json> CreatorVideo::shop() const {
  const Json& v = at(raw_, "shop");
  if (!v.is_object()) return std::nullopt;
  return v;
}

std::optional<int64_t> CreatorVideo::shopId() const { return intOrNone(at(raw_, "shop_id")); }

// Has three outcomes: true, false, and none when the value is missing or not a boolean. A number
// or a string gives none, not false.
std::optional<bool> CreatorVideo::shopCollab() const {
  const Json& v = at(raw_, "shop_collab");
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

std::optional<int64_t> CreatorVideo::coverMediaId() const { return intOrNone(at(raw_, "cover_media_id")); }
std::string CreatorVideo::coverPreview() const { return _str(at(raw_, "cover_preview")); }
std::string CreatorVideo::link() const { return _str(at(raw_, "link")); }
std::string CreatorVideo::rejectCode() const { return _str(at(raw_, "reject_code")); }
std::string CreatorVideo::rejectLabel() const { return _str(at(raw_, "reject_label")); }
std::string CreatorVideo::rejectNote() const { return _str(at(raw_, "reject_note")); }
std::string CreatorVideo::failReason() const { return _str(at(raw_, "fail_reason")); }

// Parsed on the first call and kept, so later calls are cheap. The reference points into this
// object and must not outlive it.
const std::vector<VideoPart>& CreatorVideo::parts() const {
  if (!parts_) parts_ = chat::lenient::recordsOf<VideoPart>(at(raw_, "parts"));
  return *parts_;
}

const std::vector<int64_t>& CreatorVideo::versionPartIds() const {
  if (!versionPartIds_) {
    std::vector<int64_t> ids;
    if (const Json& v = at(raw_, "version_part_ids"); v.is_array())
      for (const Json& e : v) ids.push_back(_int(e));
    versionPartIds_ = std::move(ids);
  }
  return *versionPartIds_;
}

// `pending_` is an optional inside an optional: the outer one says whether parsing has been done,
// the inner one whether a change exists. An upload without a change is therefore parsed only once.
const std::optional<PendingChange>& CreatorVideo::pending() const {
  if (!pending_) pending_ = PendingChange::fromJson(at(raw_, "pending"));
  return *pending_;
}

const std::vector<Decision>& CreatorVideo::decisions() const {
  if (!decisions_) decisions_ = chat::lenient::recordsOf<Decision>(at(raw_, "decisions"));
  return *decisions_;
}

// The pointer leads into the cached list of `parts()` and lasts no longer than that list. It is
// null for an unknown id, and the first match wins if an id repeats.
const VideoPart* CreatorVideo::partById(int64_t id) const {
  for (const VideoPart& p : parts())
    if (p.id == id) return &p;
  return nullptr;
}

bool CreatorVideo::isLive() const {
  const std::string s = status();
  return s == "published" || s == "scheduled";
}

// These three statuses lock the content whatever the pending change says. In any other status only
// a busy pending change locks it, so a published upload without one can be edited.
bool CreatorVideo::contentLocked() const {
  const std::string s = status();
  if (s == "processing" || s == "reviewing" || s == "removed") return true;
  return pending() && pending()->busy();
}

// The last reject, reject_changes or remove in list order decides, and other actions in between
// are passed over. If that one cannot be appealed, an earlier one that could is not offered.
std::optional<Decision> CreatorVideo::appealTarget() const {
  const Decision* last = nullptr;
  for (const Decision& d : decisions())
    if (d.action == "reject" || d.action == "reject_changes" || d.action == "remove") last = &d;
  if (!last || !last->canAppeal) return std::nullopt;
  const std::string s = status();
  // The decision must still match the present state. A "reject" on an upload that has since become
  // "published" gives none, while a "reject_changes" is matched against the pending change's
  // state, not the upload's status.
  const bool target = (last->action == "reject" && s == "rejected") ||
                      (last->action == "reject_changes" && pending() && pending()->state == "rejected") ||
                      (last->action == "remove" && s == "removed");
  if (!target) return std::nullopt;
  return *last;
}

}  // namespace video

// Hashes the normalised title because `operator==` compares it that way; hashing the stored title
// would give equal drafts different hashes and break unordered containers.
size_t std::hash<video::PartDraft>::operator()(const video::PartDraft& d) const noexcept {
  const size_t a = std::hash<int64_t>()(d.id);
  const size_t b = std::hash<std::string>()(upload_form::normalizeTitle(d.title));
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

namespace creator_models {
namespace {

using video::CreatorTag;
using video::CreatorTone;

// "3月5日 09:07 公开" in local time.
std::string scheduleDetail(const std::optional<video::WallTime>& t) {
  if (!t) return "";
  const std::time_t secs = std::chrono::system_clock::to_time_t(*t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[64];
  // `tm_mon` counts from 0, hence the + 1: March is stored as 2 and printed as 3.
  std::snprintf(buf, sizeof buf, "%d月%d日 %02d:%02d 公开", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
  return buf;
}

CreatorTag statusTag(const video::CreatorVideo& v) {
  const std::string s = v.status();
  const std::string reason = reasonText(v.rejectLabel(), v.rejectNote(), v.rejectCode());
  if (s == "draft") return {"草稿", CreatorTone::neutral, ""};
  if (s == "processing") return {"转码中", CreatorTone::busy, ""};
  if (s == "reviewing") return {"审核中", CreatorTone::busy, ""};
  if (s == "scheduled") return {"定时发布", CreatorTone::busy, scheduleDetail(v.scheduledAt())};
  if (s == "published") return {"已通过", CreatorTone::good, ""};
  if (s == "rejected") return {"未通过", CreatorTone::bad, reason};
  // A transcoding failure takes its detail from the fail reason, while rejected and removed
  // uploads use the text built from the reject fields.
  if (s == "failed") return {"转码失败", CreatorTone::bad, v.failReason()};
  if (s == "removed") return {"已下架", CreatorTone::bad, reason};
  // A status not listed above still gets a tag: the server's label, or the raw status when there
  // is no label.
  return {v.statusLabel().empty() ? s : v.statusLabel(), CreatorTone::neutral, ""};
}

std::optional<CreatorTag> pendingTag(const video::PendingChange& c) {
  const std::string& s = c.state;
  if (s == "editing") return CreatorTag{"改动未提交", CreatorTone::neutral, ""};
  if (s == "processing") return CreatorTag{"改动转码中", CreatorTone::busy, ""};
  if (s == "reviewing") return CreatorTag{"改动审核中", CreatorTone::busy, ""};
  if (s == "rejected") return CreatorTag{"改动未通过", CreatorTone::bad, reasonText(c.rejectLabel, c.rejectNote, c.rejectCode)};
  if (s == "failed") return CreatorTag{"改动转码失败", CreatorTone::bad, c.failReason};
  // An unlisted state without a label gives no tag at all, where `statusTag` would fall back to
  // the raw status.
  if (c.stateLabel.empty()) return std::nullopt;
  return CreatorTag{c.stateLabel, CreatorTone::neutral, ""};
}

}  // namespace

// The status tag comes first and there is always one. `rowOf` depends on this order when it picks
// the reason to show.
std::vector<CreatorTag> creatorTags(const video::CreatorVideo& v) {
  std::vector<CreatorTag> out{statusTag(v)};
  if (const auto& p = v.pending())
    if (auto tag = pendingTag(*p)) out.push_back(*tag);
  return out;
}

// The code stands in only when the label is empty. Label "A" with note "B" gives "A:B", a note
// equal to the label is not repeated, and a note on its own is returned as it is.
std::string reasonText(const std::string& label, const std::string& note, const std::string& code) {
  const std::string head = label.empty() ? code : label;
  if (head.empty()) return note;
  if (!note.empty() && note != head) return head + ":" + note;
  return head;
}

// "deleted" matches no tab, so `apply` removes such an upload from each loaded one. A status not
// named here shows only under "all". Statuses added to a tab here also count in its label, since
// `tabLabel` uses this same test.
bool inCreatorTab(const std::string& tab, const std::string& status) {
  if (tab == "all") return status != "deleted";
  if (tab == "processing") return status == "draft" || status == "processing" || status == "failed";
  if (tab == "published") return status == "published" || status == "scheduled";
  if (tab == "reviewing" || tab == "rejected" || tab == "removed") return status == tab;
  return false;
}

// A change to "title" that also carries parts gives "改了:标题、分 P". Field names without a label are
// shown as they are, and a change with neither fields nor parts gives an empty string.
std::string pendingSummary(const video::PendingChange& change) {
  static const std::map<std::string, std::string> labels = {
      {"title", "标题"},           {"description", "简介"}, {"zone", "分区"},          {"tags", "标签"},
      {"copyright", "自制 / 转载"}, {"source_url", "转载来源"}, {"shop_id", "挂的店铺"}, {"shop_collab", "合作声明"},
      {"cover_media_id", "封面"}};
  std::vector<std::string> names;
  for (const auto& [k, value] : change.fields.items()) {
    auto it = labels.find(k);
    names.push_back(it == labels.end() ? k : it->second);
  }
  if (change.parts) names.push_back("分 P");
  if (names.empty()) return "";
  std::string out = "改了:";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "、" : "") + names[i];
  return out;
}

}  // namespace creator_models
