/*
 * Sorts out forum links and makes the link and title used for sharing a post. forumLinkTarget
 * narrows a link down by host, user info, port and path, giving up at the first mismatch.
 * fOutsideLink goes the other way and completes loosely written addresses into absolute ones.
 * Links that do not qualify come back as nullopt, whereas the share title has a fallback for every
 * post.
 */
#include "app/forum/link_rules.h"

#include <algorithm>
#include <string_view>

#include "runtime/text.h"
#include "shared/client/api_config.h"
#include "shared/client/link_paths.h"
#include "shared/client/url_build.h"

namespace forum {
namespace {

constexpr size_t kTagLimit = 30;
constexpr size_t kTitleLimit = 30;

bool isBase58(char c) {
  if (c >= '1' && c <= '9') return true;
  if (c >= 'A' && c <= 'Z') return c != 'I' && c != 'O';
  if (c >= 'a' && c <= 'z') return c != 'l';
  return false;
}

// The first `n` code points of a well-formed text.
std::string firstCodePoints(const std::string& s, size_t n) {
  const std::u16string t = text::toUtf16(s);
  // A surrogate pair is stepped over whole, so the cut cannot split a character: for "a😀b" and n =
  // 2, units become 1 + 2 = 3 and the result is "a😀".
  size_t units = 0;
  for (size_t seen = 0; units < t.size() && seen < n; ++seen)
    units += (t[units] >= 0xD800 && t[units] <= 0xDBFF && units + 1 < t.size()) ? 2 : 1;
  return text::toUtf8(std::u16string_view(t).substr(0, units));
}

// An explicit port is the scheme's own: 80 for http, 443 for any other.
bool portAllowed(const links::LinkParts& link) {
  // -1 stands for no port given. A link without a scheme is held to 443, like https.
  return link.port == -1 || link.port == (link.scheme == "http" ? 80 : 443);
}

}  // namespace

bool isForumPostId(const std::string& s) {
  // The length test comes first, which makes begin() + 2 valid; "fp" is then followed by exactly
  // ten base58 characters.
  return s.size() == 12 && s.compare(0, 2, "fp") == 0 && std::all_of(s.begin() + 2, s.end(), isBase58);
}

std::optional<ForumLinkTarget> forumLinkTarget(const std::string& link) {
  const auto parts = links::parseLink(link);
  if (!parts) return std::nullopt;
  // A link with no host passes this test and is judged by its path.
  if (!parts->host.empty() && !links::isServiceHost(parts->host)) return std::nullopt;
  if (parts->userinfo) return std::nullopt;
  if (!portAllowed(*parts)) return std::nullopt;
  const auto segs = links::pathSegments(parts->path);
  // Parts beyond the third are ignored.
  if (!segs || segs->size() < 3 || (*segs)[0] != "forum") return std::nullopt;
  const std::string& kind = (*segs)[1];
  const std::string& third = (*segs)[2];
  if (kind == "p" && isForumPostId(third)) return ForumLinkTarget{ForumLinkTarget::Kind::post, third, ""};
  if (kind == "t" && !third.empty() && text::codePointLength(third) <= kTagLimit)
    return ForumLinkTarget{ForumLinkTarget::Kind::tag, text::lower(third), third};
  return std::nullopt;
}

std::optional<std::string> fOutsideLink(const std::string& url) {
  const std::string t = text::trimmedAscii(url);
  if (t.empty() || t.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
  const auto parts = links::parseLink(t);
  if (!parts) return std::nullopt;
  if (!parts->scheme.empty()) return t;
  if (t.starts_with("//")) return "https:" + t;
  if (t.starts_with("/")) return api_config::webOrigin() + t;
  // A bare host and its path: its first part names a domain.
  const std::string host = t.substr(0, t.find_first_of("/?#"));
  // "example.com/a" passes; "hello" and ".com" do not. An empty host already fails the search for
  // a dot, so front() and back() are not called on it.
  if (host.find('.') == std::string::npos || host.front() == '.' || host.back() == '.') return std::nullopt;
  return "https://" + t;
}

std::optional<std::string> forumPostLink(const std::string& pid) {
  try {
    return api_config::webOrigin() + "/forum/p/" + url_build::segment(pid);
  } catch (const url_build::BadSegment&) {
    // An id that cannot form a path segment yields no link instead of an exception.
    return std::nullopt;
  }
}

std::string forumShareTitle(const FPost& post) {
  std::string joined;
  for (const std::string& piece : text::splitOnSpace(post.text)) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  if (!joined.empty()) {
    if (text::codePointLength(joined) <= kTitleLimit) return joined;
    // The ellipsis comes on top of the limit, so a cut title has 31 code points.
    return firstCodePoints(joined, kTitleLimit) + "…";
  }
  // Reached when the text yields no words, as in a post of images only.
  if (post.author && !post.author->name.empty()) return post.author->name + " 的帖子";
  return "一条帖子";
}

}  // namespace forum
