// Support tickets and platform announcements.
#pragma once

#include <optional>
#include <string>

#include "shared/models/json_keys.h"

namespace models {

struct Ticket {
  std::string content, status, reply, createdAt;
  // Stays absent when the ticket has no reply time, while a missing reply text reads as "".
  std::optional<std::string> repliedAt;
  template <class V, class R>
  static void keys(V& v, R& r) {
    // Expected in the input but not stored, so a Ticket cannot say which id it has.
    v.requiredNotKept("id", json_keys::Kind::integer);
    v.text("content", r.content);
    v.notKept("contact", json_keys::Kind::text);
    v.text("status", r.status);
    v.text("reply", r.reply, "");
    v.text("created_at", r.createdAt);
    v.text("replied_at", r.repliedAt);
  }
  static Ticket fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// Unlike Ticket, this keeps its id, so a caller can tell announcements apart. None of its three
// keys has a fallback.
struct PlatformAnnouncement {
  int64_t id = 0;
  std::string title, content;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.integer("id", r.id);
    v.text("title", r.title);
    v.text("content", r.content);
  }
  static PlatformAnnouncement fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

}  // namespace models
