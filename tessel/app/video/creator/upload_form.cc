/*
 * Holds the logic of the upload form: building it from a stored upload, turning it into the JSON
 * to send, comparing and merging versions, and checking what the user typed. fromCreator lays a
 * pending change over the live record. fields() gives the cleaned form of the data, and formDiff
 * compares two such results, so differences that cleaning removes do not count as edits.
 * rebaseForm combines the user's edits with a newer version of the same upload. The checks return
 * a message for the user, or none when the value passes.
 */
#include "app/video/creator/upload_form.h"

#include <algorithm>
#include <set>

#include "runtime/text.h"

namespace video {
namespace {

using chat::lenient::_int;
using chat::lenient::_str;
using chat::lenient::at;

// A pending value: null gives "" (or none), anything else its text form (or lenient integer).
std::string pendingText(const Json& v) { return v.is_null() ? "" : _str(v); }
// Null means the value was cleared, which differs from an absent key; fromCreator tests for the
// key before calling this.
std::optional<int64_t> pendingInt(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return _int(v);
}
// Anything but true or false counts as unanswered.
std::optional<bool> flagOrNone(const Json& v) {
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

template <class T>
Json optionalJson(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

// A key present in the pending change wins even when its value is null, so a cleared description
// shows as empty and does not fall back to the live one. Visibility, the two permissions and the
// schedule are read from the record itself, not from the pending fields.
UploadForm UploadForm::fromCreator(const CreatorVideo& video) {
  const Json pendingFields = video.pending() ? video.pending()->fields : Json::object();
  const auto has = [&](const char* k) { return pendingFields.contains(k); };
  const auto f = [&](const char* k) -> const Json& { return pendingFields.at(k); };
  const VideoCard& card = video.card();
  UploadForm form;
  form.shopId = has("shop_id") ? pendingInt(f("shop_id")) : video.shopId();
  form.title = has("title") ? pendingText(f("title")) : card.title;
  form.description = has("description") ? pendingText(f("description")) : video.description();
  form.zone = has("zone") ? pendingText(f("zone")) : card.zone;
  if (has("tags")) {
    // A pending value that is not an array leaves the tags empty; the live tags are not used once
    // the key is present.
    if (f("tags").is_array())
      for (const Json& t : f("tags")) form.tags.push_back(json_keys::textForm(t));
  } else {
    form.tags = card.tags;
  }
  form.copyright = has("copyright") ? (f("copyright") == "repost" ? "repost" : "original") : video.copyright();
  form.sourceUrl = has("source_url") ? pendingText(f("source_url")) : video.sourceUrl();
  form.shopCollab = has("shop_collab") ? flagOrNone(f("shop_collab")) : video.shopCollab();
  form.coverMediaId = has("cover_media_id") ? pendingInt(f("cover_media_id")) : video.coverMediaId();
  form.visibility = video.visibility();
  form.allowDanmaku = video.allowDanmaku();
  form.allowComments = video.allowComments();
  form.scheduledAt = video.scheduledAt();
  const std::optional<Json> shop = video.shop();
  // The record names only its own shop, so the name is taken just when the form's shop is that
  // one. If a pending change points to another shop, the name is left as it was.
  if (form.shopId && form.shopId == video.shopId() && shop) form.shopName = _str(at(*shop, "name"));
  form.parts = upload_form::effectiveParts(video);
  return form;
}

// Cleans as it writes: titles lose extra spaces, a source link is sent only for a repost, and the
// cooperation answer only together with a shop. An empty zone becomes null.
Json UploadForm::fields(bool withSchedule) const {
  Json out = Json::object();
  out["title"] = upload_form::normalizeTitle(title);
  out["description"] = text::trim(description);
  out["zone"] = zone.empty() ? Json(nullptr) : Json(zone);
  out["tags"] = tags;
  out["copyright"] = copyright;
  out["source_url"] = copyright == "repost" ? text::trim(sourceUrl) : "";
  out["visibility"] = visibility;
  out["allow_danmaku"] = allowDanmaku;
  out["allow_comments"] = allowComments;
  out["shop_id"] = optionalJson(shopId);
  out["shop_collab"] = shopId ? optionalJson(shopCollab) : Json(nullptr);
  // Without `withSchedule` the key is absent, which is different from null: null states that no
  // time is set.
  if (withSchedule) out["scheduled_at"] = scheduledAt ? Json(chat::lenient::utcIso(*scheduledAt)) : Json(nullptr);
  out["cover_media_id"] = optionalJson(coverMediaId);
  Json parts_ = Json::array();
  for (const PartDraft& p : parts) parts_.push_back(p.toJson());
  out["parts"] = std::move(parts_);
  return out;
}

}  // namespace video

namespace upload_form {
namespace {

// ECMAScript's \s, spelled out: ICU's \s is Unicode White_Space (it takes U+0085 too).
constexpr const char* kSpace =
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

// The first `n` code points.
std::string takeCodePoints(const std::string& s, size_t n) {
  size_t i = 0;
  for (size_t seen = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Bytes of the form 10xxxxxx continue a character and are not counted. The loop stops at the
    // byte that starts character n + 1, so the cut never splits a character.
    if ((c & 0xC0) != 0x80 && seen++ == n) break;
  }
  return s.substr(0, i);
}

std::vector<int64_t> idsOf(const std::vector<PartDraft>& parts) {
  std::vector<int64_t> ids;
  for (const PartDraft& p : parts) ids.push_back(p.id);
  return ids;
}

// The pointer leads into `parts` and is valid while that vector is neither changed nor destroyed;
// null when no part has the id.
const PartDraft* findPart(const std::vector<PartDraft>& parts, int64_t id) {
  for (const PartDraft& p : parts)
    if (p.id == id) return &p;
  return nullptr;
}

}  // namespace

size_t textLen(const std::string& s) { return text::codePointLength(s); }

// Joins the words with single spaces, so "a   b" becomes "a b". checkTitle, fields() and
// rebaseForm share this form, so they agree on length and equality.
std::string normalizeTitle(const std::string& s) {
  std::string out;
  for (const std::string& word : text::splitOnSpace(s)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// Chooses the parts in order of preference: the pending list if there is one, even an empty one;
// else the ids of the version; else the parts of the record.
std::vector<PartDraft> effectiveParts(const video::CreatorVideo& video) {
  std::vector<PartDraft> out;
  const auto& pending = video.pending();
  if (pending && pending->parts) {
    for (const Json& p : *pending->parts) {
      const Json& title = chat::lenient::at(p, "title");
      out.push_back({chat::lenient::_int(chat::lenient::at(p, "id")), title.is_null() ? "" : chat::lenient::_str(title)});
    }
    return out;
  }
  std::vector<int64_t> ids = video.versionPartIds();
  if (ids.empty())
    for (const video::VideoPart& p : video.parts()) ids.push_back(p.id);
  // An id without a matching part in the record is skipped, since there is no title to show for
  // it.
  for (int64_t id : ids)
    if (const video::VideoPart* p = video.partById(id)) out.push_back({p->id, p->title});
  return out;
}

// Compares nested JSON by content: arrays in order, objects by key. Equal sizes plus finding each
// key of `a` in `b` prove that the key sets match, so the reverse check is not needed.
bool _same(const Json& a, const Json& b) {
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!_same(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [k, v] : a.items())
      if (!b.contains(k) || !_same(v, b.at(k))) return false;
    return true;
  }
  return a == b;
}

// Gives only the keys whose cleaned value changed, with the edited value. An empty object means
// nothing to send.
Json formDiff(const UploadForm& base, const UploadForm& edited, bool withSchedule) {
  const Json a = base.fields(withSchedule);
  const Json b = edited.fields(withSchedule);
  Json out = Json::object();
  for (const auto& [k, v] : b.items())
    if (!a.contains(k) || !_same(a.at(k), v)) out[k] = v;
  // A new shop carries its cooperation answer along even if that answer is unchanged. Going from
  // shop 5 to shop 7 with true on both sides sends both `shop_id` and `shop_collab`.
  if (out.contains("shop_id") && !b.at("shop_id").is_null()) out["shop_collab"] = b.at("shop_collab");
  return out;
}

bool scheduleChanged(const UploadForm& a, const UploadForm& b) {
  if (a.scheduledAt.has_value() != b.scheduledAt.has_value()) return true;
  // Both have a value or neither has at this point, so testing `a` is enough before reading both.
  return a.scheduledAt && *a.scheduledAt != *b.scheduledAt;
}

// Keeps the order of `mine`, drops ids that `theirs` lacks, then appends the ids found only in
// `theirs`. Mine 3, 1, 2 with theirs 1, 3, 4 gives 3, 1, 4. The set also removes repeated ids.
std::vector<PartDraft> mergeParts(const std::vector<PartDraft>& mine, const std::vector<PartDraft>& theirs) {
  std::vector<PartDraft> out;
  std::set<int64_t> in;
  for (const PartDraft& p : mine)
    if (findPart(theirs, p.id) && in.insert(p.id).second) out.push_back(p);
  for (const PartDraft& p : theirs)
    if (in.insert(p.id).second) out.push_back(p);
  return out;
}

// A three-way merge: `base` is what the user started from, `mine` the edited form and `theirs` the
// newer one. A field the user left alone takes the newer value; a field the user changed stays,
// even if the newer version changed it too.
UploadForm rebaseForm(const UploadForm& base, const UploadForm& mine, const UploadForm& theirs) {
  UploadForm out = mine.copy();
  const auto pick = [](const auto& b, const auto& m, const auto& t, auto& into) {
    if (b == m) into = t;  // untouched by the user: theirs
  };
  pick(base.title, mine.title, theirs.title, out.title);
  pick(base.description, mine.description, theirs.description, out.description);
  pick(base.zone, mine.zone, theirs.zone, out.zone);
  pick(base.copyright, mine.copyright, theirs.copyright, out.copyright);
  pick(base.sourceUrl, mine.sourceUrl, theirs.sourceUrl, out.sourceUrl);
  pick(base.visibility, mine.visibility, theirs.visibility, out.visibility);
  pick(base.allowDanmaku, mine.allowDanmaku, theirs.allowDanmaku, out.allowDanmaku);
  pick(base.allowComments, mine.allowComments, theirs.allowComments, out.allowComments);
  pick(base.coverMediaId, mine.coverMediaId, theirs.coverMediaId, out.coverMediaId);
  pick(base.tags, mine.tags, theirs.tags, out.tags);
  // The shop is one answer: its id, name and cooperation move together.
  if (mine.shopId == base.shopId && mine.shopCollab == base.shopCollab) {
    out.shopId = theirs.shopId;
    out.shopName = theirs.shopName;
    out.shopCollab = theirs.shopCollab;
  }
  out.scheduledAt = scheduleChanged(base, mine) ? mine.scheduledAt : theirs.scheduledAt;

  std::vector<PartDraft> merged = mergeParts(mine.parts, theirs.parts);
  // Titles are merged part by part. One that differs from its base only in spacing counts as
  // untouched and takes the newer title.
  for (PartDraft& p : merged) {
    const PartDraft* b = findPart(base.parts, p.id);
    const PartDraft* t = findPart(theirs.parts, p.id);
    if (b && t && normalizeTitle(b->title) == normalizeTitle(p.title)) p.title = t->title;
  }
  // The user did not add, remove or move parts, so the newer order applies. Base and mine 1, 2
  // with theirs 2, 1, 3 gives 2, 1, 3. The entries come from `merged`, so titles the user edited
  // survive the reordering.
  if (idsOf(base.parts) == idsOf(mine.parts)) {
    std::vector<PartDraft> ordered;
    for (const PartDraft& t : theirs.parts) {
      const PartDraft* m = findPart(merged, t.id);
      ordered.push_back(m ? *m : t);
    }
    merged = std::move(ordered);
  }
  out.parts = std::move(merged);
  return out;
}

// Without `strict` an empty title passes; the length limit holds in both modes, and exactly 80
// code points pass.
std::optional<std::string> checkTitle(const std::string& title, bool strict) {
  const std::string t = normalizeTitle(title);
  if (strict && t.empty()) return "标题不能为空";
  if (textLen(t) > 80) return "标题最多 80 字";
  return std::nullopt;
}

std::optional<std::string> checkDescription(const std::string& description) {
  // Measured after trimming, as fields() sends it, so blanks at the ends do not use up the limit.
  if (textLen(text::trim(description)) > 2000) return "简介最多 2000 字";
  return std::nullopt;
}

std::optional<std::string> checkTags(const std::vector<std::string>& tags) {
  if (tags.size() > 10) return "标签最多 10 个";
  for (const std::string& t : tags)
    if (textLen(t) > 20) return "每个标签最多 20 字";
  return std::nullopt;
}

std::optional<std::string> checkSource(const std::string& copyright, const std::string& sourceUrl, bool strict) {
  if (copyright != "repost") return std::nullopt;
  static const text::Regex link(std::string("^https?://[^") + kSpace + "]{3,290}$");
  const std::string url = text::trim(sourceUrl);
  // A malformed link is reported in both modes, a missing one only when strict.
  if (!url.empty() && !link.matches(url)) return "转载来源要填 http(s) 开头的链接";
  if (strict && url.empty()) return "转载要填写来源链接";
  return std::nullopt;
}

std::optional<std::string> checkSchedule(const std::optional<WallTime>& scheduledAt, WallTime now) {
  if (!scheduledAt) return std::nullopt;
  // Both ends are allowed: exactly 300 seconds or exactly 30 days (2592000 seconds) from `now`
  // passes.
  if (*scheduledAt < now + std::chrono::seconds(300) || *scheduledAt > now + std::chrono::seconds(2592000))
    return "定时发布要设在 5 分钟之后、30 天之内";
  return std::nullopt;
}

// Maps a field's key to its message; an empty map means the form passed. `strict` adds the demands
// for a complete form, while the limits on length and count apply either way.
std::map<std::string, std::string> validateForm(const UploadForm& form, const UploadForm& base, WallTime now,
                                                bool strict, bool withSchedule) {
  std::map<std::string, std::string> out;
  const auto put = [&](const char* k, const std::optional<std::string>& message) {
    if (message) out[k] = *message;
  };
  put("title", checkTitle(form.title, strict));
  put("description", checkDescription(form.description));
  if (strict && form.zone.empty()) out["zone"] = "请选择分区";
  put("tags", checkTags(form.tags));
  put("source", checkSource(form.copyright, form.sourceUrl, strict));
  if (strict && form.shopId && !form.shopCollab) out["shop"] = "挂了店铺就要选「与商家有无合作」";
  // Only a changed time is checked. One that was set earlier may by now be less than five minutes
  // away, and it must not block edits to other fields.
  if (withSchedule && scheduleChanged(base, form)) put("schedule", checkSchedule(form.scheduledAt, now));
  if (strict && form.parts.empty()) out["parts"] = "至少要有 1 P";
  if (form.parts.size() > 10) out["parts"] = "一个视频最多 10 P";
  return out;
}

// Splits at commas, semicolons, the enumeration comma and white space, then strips leading hash
// marks: "#a，＃b c" gives a, b and c. A piece made only of hash marks ends up empty and is dropped.
std::vector<std::string> splitTagInput(const std::string& input) {
  static const text::Regex pieces(std::string("[^,，、;；") + kSpace + "]+");
  static const text::Regex marks("^[#＃]+");
  std::vector<std::string> out;
  for (const text::Match& m : pieces.findAll(input)) {
    std::string tag = text::trim(marks.replaceFirst(m.str(), ""));
    if (!tag.empty()) out.push_back(std::move(tag));
  }
  return out;
}

// Returns the last message, if there is one, with the resulting list; tags that fit are added even
// when others are refused.
std::pair<std::optional<std::string>, std::vector<std::string>> addTags(const std::vector<std::string>& tags,
                                                                        const std::string& input) {
  std::vector<std::string> list = tags;
  std::optional<std::string> message;
  for (const std::string& tag : splitTagInput(input)) {
    // Duplicates are skipped before the count is checked, so typing an existing tag again into a
    // full list gives no message.
    if (std::find(list.begin(), list.end(), tag) != list.end()) continue;
    if (textLen(tag) > 20) {
      message = "每个标签最多 20 字";
      continue;
    }
    // Stops at the first new tag that finds the list full and keeps those already added. With 9
    // tags and the input "x y", x becomes the tenth and y brings the message.
    if (list.size() >= 10) return {"标签最多 10 个", list};
    list.push_back(tag);
  }
  return {message, list};
}

// Suggests a title from a file name without its last extension: "my_trip.mp4" gives "my trip".
std::string titleFromFileName(const std::string& name) {
  static const text::Regex digits("^[0-9]+$");
  static const text::Regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$", {.caseInsensitive = true});
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string trimmed = text::trim(stem);
  // A name that is just digits or a UUID says nothing about the content, so no title is suggested.
  if (digits.matches(trimmed) || uuid.matches(trimmed)) return "";
  std::string spaced = stem;
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  // Spaces are collapsed before the cut, so the 80 code points, the limit of checkTitle, are
  // counted on the cleaned text.
  return takeCodePoints(normalizeTitle(spaced), 80);
}

}  // namespace upload_form
