// The forum's links and share titles without opening anything: which post or tag a link
// of the service's web origin names, a post's link, and the title a shared post gets.
// GTK-free.
#pragma once

#include <optional>
#include <string>

#include "app/forum/models.h"

namespace forum {

// What a forum link opens: a post by id, or a tag (lower-cased) shown as written.
struct ForumLinkTarget {
  enum class Kind { post, tag } kind = Kind::post;
  std::string id;       // the post id, or the tag
  std::string display;  // the tag as written; empty for a post
  bool operator==(const ForumLinkTarget&) const = default;
};

// "fp" and ten Base58 characters.
bool isForumPostId(const std::string& text);
// The post or tag a link names; none for anything else. A port is the scheme's own
// (80 for http, else 443). A link without a host ("/forum/p/<id>") is the web origin's.
std::optional<ForumLinkTarget> forumLinkTarget(const std::string& link);
// A post's link as something to open outside: as written when it names a scheme, a path
// ("/…") on the web origin, "//host/…" and a bare "host.tld/…" over https; none for text
// that is no link.
std::optional<std::string> fOutsideLink(const std::string& url);
// The web origin's "/forum/p/<id>"; none when the id cannot be one path segment.
std::optional<std::string> forumPostLink(const std::string& pid);
// The text, white space collapsed, at most 30 code points (then "…"); else the author's
// "<name> 的帖子", else "一条帖子".
std::string forumShareTitle(const FPost& post);

}  // namespace forum
