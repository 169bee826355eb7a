/*
 * Reads one inbox item from JSON and answers which video, post, track, release or comment it
 * points to. The subject objects are kept as raw JSON, and only when the value really is an
 * object; the id accessors look inside them on demand. An absent subject gives an empty text id,
 * or no comment id.
 */
#include "shared/models/notify_item.h"

#include <algorithm>

#include "shared/models/iso_time.h"

namespace video {
namespace {

using chat::lenient::_bool;
using chat::lenient::_int;
using chat::lenient::_map;
using chat::lenient::_str;
using chat::lenient::at;

// A map only when the value is an object.
std::optional<Json> objectOnly(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  return v;
}

std::string textIn(const std::optional<Json>& map, const char* key) {
  if (!map) return "";
  return _str(at(*map, key));
}

}  // namespace

NotifyItem NotifyItem::fromJson(const Json& v) {
  NotifyItem n;
  n.id = _int(at(v, "id"));
  n.kind = _str(at(v, "kind"));
  n.title = _str(at(v, "title"));
  n.text = _str(at(v, "text"));
  // Any other value leaves the actor unset, so no card full of defaults is made.
  if (const Json& actor = at(v, "actor"); actor.is_object()) n.actor = VPerson::fromJson(actor);
  n.actors = chat::lenient::recordsOf<VPerson>(at(v, "actors"));
  // An item stands for at least one event, so a count of 0 or below becomes 1.
  n.count = std::max<int64_t>(_int(at(v, "count")), 1);
  n.video = objectOnly(at(v, "video"));
  n.comment = objectOnly(at(v, "comment"));
  n.post = objectOnly(at(v, "post"));
  n.track = objectOnly(at(v, "track"));
  n.release = objectOnly(at(v, "release"));
  n.data = _map(at(v, "data"));
  n.read = _bool(at(v, "read"));
  n.createdAt = iso_time::parse(_str(at(v, "created_at")));
  n.updatedAt = iso_time::parse(_str(at(v, "updated_at")));
  return n;
}

std::string NotifyItem::vid() const { return textIn(video, "vid"); }
std::string NotifyItem::pid() const { return textIn(post, "pid"); }
std::string NotifyItem::tid() const { return textIn(track, "tid"); }
std::string NotifyItem::rid() const { return textIn(release, "rid"); }

std::optional<int64_t> NotifyItem::commentId() const {
  if (!comment || _bool(at(*comment, "deleted"))) return std::nullopt;
  const Json& id = at(*comment, "id");
  // Tested before the conversion so that a null id gives no id instead of a number.
  if (id.is_null()) return std::nullopt;
  return _int(id);
}

}  // namespace video
