/*
 * Answers questions about single media sections of a session description and evens out ICE
 * credentials inside a bundle. The questions are which payload number a codec has, and whether the
 * writer of the section would send or receive on it; they leave the section as it is.
 * shareBundleCredentials() is the one entry point that changes the message, so it has to run
 * before the description is handed on.
 */
#include "webrtc/sdp_fit.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace sdp_fit {
namespace {

const char* mediaAttribute(const GstSDPMedia* media, const char* key) { return gst_sdp_media_get_attribute_val(media, key); }

// A section's own attribute, or the session's when it has none; empty when neither has it.
std::string effective(const GstSDPMessage* sdp, const GstSDPMedia* media, const char* key) {
  const char* v = mediaAttribute(media, key);
  if (v == nullptr) v = gst_sdp_message_get_attribute_val(sdp, key);
  return v != nullptr ? v : "";
}

// Overwrites the first attribute with this key, so that the section does not end up with two that
// disagree, and appends one only when there is none. The media takes over the strings in `attr`,
// which is why they are not freed here.
void setAttribute(GstSDPMedia* media, const char* key, const char* value) {
  for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
    if (g_strcmp0(gst_sdp_media_get_attribute(media, i)->key, key) != 0) continue;
    GstSDPAttribute attr;
    gst_sdp_attribute_set(&attr, key, value);
    gst_sdp_media_replace_attribute(media, i, &attr);
    return;
  }
  gst_sdp_media_add_attribute(media, key, value);
}

// "96 opus/48000/2": the number, when the name and clock rate are the ones sought.
std::optional<int> rtpmapPayload(const char* rtpmap, const char* encodingName, int clockRate) {
  // "96 opus/48000/2" splits into "96", "opus", "48000" and "2". Three pieces are enough, since
  // "96 VP8/90000" has no channel count.
  gchar** parts = g_strsplit_set(rtpmap, " /", 4);
  std::optional<int> pt;
  if (g_strv_length(parts) >= 3 && g_ascii_strcasecmp(parts[1], encodingName) == 0 && std::atoi(parts[2]) == clockRate) {
    char* end = nullptr;
    const long n = std::strtol(parts[0], &end, 10);
    // RTP has seven bits for the payload number, hence 127; the end pointer refuses text such as
    // "96x".
    if (end != parts[0] && *end == '\0' && n >= 0 && n <= 127) pt = int(n);
  }
  g_strfreev(parts);
  return pt;
}

// Port 0 rejects a section, except in one that only travels inside a bundle.
bool isOpen(const GstSDPMedia* media) {
  return gst_sdp_media_get_port(media) != 0 || mediaAttribute(media, "bundle-only") != nullptr;
}

bool hasAny(const GstSDPMedia* media, std::initializer_list<const char*> keys) {
  return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return mediaAttribute(media, k) != nullptr; });
}

}  // namespace

std::optional<int> payloadFor(const GstSDPMedia* media, const char* encodingName, int clockRate) {
  // The format list gives the writer's preference; a number it does not list is not offered.
  for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
    const char* format = gst_sdp_media_get_format(media, f);
    for (guint i = 0; const char* rtpmap = gst_sdp_media_get_attribute_val_n(media, "rtpmap", i); ++i) {
      const auto pt = rtpmapPayload(rtpmap, encodingName, clockRate);
      // With formats "98 96" and both numbers mapped to VP8/90000, the answer is 98, whatever the
      // order of the rtpmap lines.
      if (pt && std::to_string(*pt) == format) return pt;
    }
  }
  return std::nullopt;
}

// A section with no direction attribute counts as both sending and receiving, which is the default
// in SDP.
bool receives(const GstSDPMedia* media) { return isOpen(media) && !hasAny(media, {"sendonly", "inactive"}); }

bool sends(const GstSDPMedia* media) { return isOpen(media) && !hasAny(media, {"recvonly", "inactive"}); }

void shareBundleCredentials(GstSDPMessage* sdp) {
  for (guint g = 0;; ++g) {
    const char* group = gst_sdp_message_get_attribute_val_n(sdp, "group", g);
    if (group == nullptr) break;
    gchar** words = g_strsplit(group, " ", -1);
    std::vector<GstSDPMedia*> bundled;  // in the group's order, the tagged one first
    if (words[0] != nullptr && g_strcmp0(words[0], "BUNDLE") == 0) {
      for (gchar** mid = words + 1; *mid != nullptr; ++mid) {
        // A name in the group that no section carries adds nothing to the list.
        for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
          auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, i));
          if (g_strcmp0(mediaAttribute(media, "mid"), *mid) == 0) bundled.push_back(media);
        }
      }
    }
    g_strfreev(words);
    // Groups of another kind also end here, because their list stayed empty.
    if (bundled.size() < 2) continue;
    const std::string ufrag = effective(sdp, bundled[0], "ice-ufrag");
    const std::string pwd = effective(sdp, bundled[0], "ice-pwd");
    if (ufrag.empty() || pwd.empty()) continue;
    for (size_t i = 1; i < bundled.size(); ++i) {
      // The effective values are compared, so a section that already inherits the right one from
      // the session gets no line of its own.
      if (effective(sdp, bundled[i], "ice-ufrag") != ufrag) setAttribute(bundled[i], "ice-ufrag", ufrag.c_str());
      if (effective(sdp, bundled[i], "ice-pwd") != pwd) setAttribute(bundled[i], "ice-pwd", pwd.c_str());
    }
  }
}

}  // namespace sdp_fit
