// What the plugin reads from and mends in a remote description before webrtcbin
// takes it.
#pragma once

#include <gst/sdp/sdp.h>

#include <optional>

namespace sdp_fit {

// The payload number a media section gives the codec named `encodingName` at
// `clockRate` (names compared without case), the first the section lists; none
// when it does not offer that codec.
std::optional<int> payloadFor(const GstSDPMedia* media, const char* encodingName, int clockRate);

// Whether the side that wrote this section would receive media on it, or send media
// on it: the section is open (or bundle-only) and its direction allows it.
bool receives(const GstSDPMedia* media);
bool sends(const GstSDPMedia* media);

// Gives every section of each BUNDLE group the ICE credentials of the group's first
// section. Sections may carry their own, which webrtcbin refuses; once bundled only
// the first section's are used anyway.
void shareBundleCredentials(GstSDPMessage* sdp);

}  // namespace sdp_fit
