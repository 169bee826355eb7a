/*
 * Translates between typed call operations and the JSON messages of the WebRTC plugin. Operations
 * pack their arguments into an object and go through call() when the reply matters or run() when
 * it does not. The plugin's objects are known here only by string ids, so the ids from
 * getUserMedia() and createPeerConnection() are what later operations pass back. Replies and
 * events are read by the same lenient helpers, which turn a missing or mistyped field into an
 * empty one. Renderer stands apart: it holds the frame id to draw and signals when that changes.
 */
#include "app/chat/calls/rtc.h"

#include <utility>

namespace rtc {

namespace {

std::string textOf(const json& v, const char* key) {
  // A value that is not an object takes the end() path, so a null reply reads as an empty string
  // instead of throwing.
  auto it = v.is_object() ? v.find(key) : v.end();
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Track trackOf(const json& v) { return {textOf(v, "id"), textOf(v, "kind")}; }

Candidate candidateOf(const json& v) {
  Candidate c;
  c.candidate = textOf(v, "candidate");
  auto mid = v.is_object() ? v.find("sdpMid") : v.end();
  // Both optional fields stay unset when absent, null or mistyped; a default of 0 for the index
  // would be mistaken for the first media line.
  if (mid != v.end() && mid->is_string()) c.sdpMid = mid->get<std::string>();
  auto index = v.is_object() ? v.find("sdpMLineIndex") : v.end();
  if (index != v.end() && index->is_number()) c.sdpMLineIndex = static_cast<int>(index->get<double>());
  return c;
}

}  // namespace

std::vector<Track> Stream::ofKind(const char* kind) const {
  std::vector<Track> out;
  for (const auto& t : tracks)
    if (t.kind == kind) out.push_back(t);
  return out;
}

// The key is a parameter because the id sits under "streamId" in the getUserMedia reply but under
// "id" in a track event.
Stream Stream::fromJson(const json& v, const char* idKey) {
  Stream s;
  s.id = textOf(v, idKey);
  auto tracks = v.is_object() ? v.find("tracks") : v.end();
  if (tracks != v.end() && tracks->is_array())
    for (const auto& t : *tracks) s.tracks.push_back(trackOf(t));
  return s;
}

void Renderer::show(const Stream* stream) {
  std::string id;
  // A null stream and one without video both leave the id empty, which clears a picture shown
  // before.
  if (stream != nullptr) {
    auto video = stream->ofKind("video");
    if (!video.empty()) id = video.front().id;
  }
  showFrames(std::move(id));
}

void Renderer::showFrames(std::string frameId) {
  // Showing the same track again emits nothing. Otherwise the new id is stored before the signal,
  // so handlers already read it from frameId().
  if (frameId == frameId_) return;
  frameId_ = std::move(frameId);
  changed.emit();
}

Task<json> Rtc::call(std::string method, json args) { co_return co_await channel_.invoke(std::move(method), std::move(args)); }

// The arguments come by value and live in the coroutine's frame, so plain functions such as
// trackStop() can return this task without waiting for it.
Task<void> Rtc::run(std::string method, json args) { co_await channel_.invoke(std::move(method), std::move(args)); }

Task<Stream> Rtc::getUserMedia(json constraints) {
  json args = {{"constraints", std::move(constraints)}};
  const json reply = co_await call("getUserMedia", std::move(args));
  co_return Stream::fromJson(reply, "streamId");
}

Task<void> Rtc::trackSetEnabled(std::string trackId, bool enabled) {
  return run("trackSetEnabled", {{"trackId", std::move(trackId)}, {"enabled", enabled}});
}

Task<void> Rtc::trackStop(std::string trackId) { return run("trackStop", {{"trackId", std::move(trackId)}}); }

Task<void> Rtc::streamDispose(std::string streamId) { return run("streamDispose", {{"streamId", std::move(streamId)}}); }

Task<std::string> Rtc::createPeerConnection(json configuration) {
  json args = {{"configuration", std::move(configuration)}};
  const json reply = co_await call("createPeerConnection", std::move(args));
  std::string id = textOf(reply, "peerId");
  // Every later operation names the connection by this id, so a reply without one is treated as a
  // failure here.
  if (id.empty()) throw channel::PlatformError("bad_reply", "createPeerConnection gave no peerId");
  co_return id;
}

Task<void> Rtc::addTrack(std::string peerId, std::string trackId, std::vector<std::string> streamIds) {
  return run("addTrack", {{"peerId", std::move(peerId)}, {"trackId", std::move(trackId)}, {"streamIds", std::move(streamIds)}});
}

Task<Description> Rtc::describe(std::string method, std::string peerId, json constraints) {
  json args = {{"peerId", std::move(peerId)}, {"constraints", std::move(constraints)}};
  const json reply = co_await call(std::move(method), std::move(args));
  // Missing fields give empty strings here; unlike createPeerConnection(), this does not throw for
  // them.
  co_return Description{textOf(reply, "sdp"), textOf(reply, "type")};
}

Task<Description> Rtc::createOffer(std::string peerId, json constraints) {
  return describe("createOffer", std::move(peerId), std::move(constraints));
}

Task<Description> Rtc::createAnswer(std::string peerId, json constraints) {
  return describe("createAnswer", std::move(peerId), std::move(constraints));
}

Task<void> Rtc::setDescription(std::string method, std::string peerId, Description d) {
  return run(std::move(method), {{"peerId", std::move(peerId)}, {"sdp", std::move(d.sdp)}, {"type", std::move(d.type)}});
}

Task<void> Rtc::setLocalDescription(std::string peerId, Description d) {
  return setDescription("setLocalDescription", std::move(peerId), std::move(d));
}

Task<void> Rtc::setRemoteDescription(std::string peerId, Description d) {
  return setDescription("setRemoteDescription", std::move(peerId), std::move(d));
}

Task<void> Rtc::addCandidate(std::string peerId, Candidate c) {
  json args = {{"peerId", std::move(peerId)}, {"candidate", std::move(c.candidate)}};
  // Unset fields are sent as explicit nulls, so both keys are present in every message.
  args["sdpMid"] = c.sdpMid ? json(*c.sdpMid) : json(nullptr);
  args["sdpMLineIndex"] = c.sdpMLineIndex ? json(*c.sdpMLineIndex) : json(nullptr);
  return run("addCandidate", std::move(args));
}

Task<void> Rtc::close(std::string peerId) { return run("close", {{"peerId", std::move(peerId)}}); }

Task<void> Rtc::switchCamera(std::string trackId) { return run("switchCamera", {{"trackId", std::move(trackId)}}); }

Task<void> Rtc::setSpeakerphoneOn(bool on) { return run("setSpeakerphoneOn", {{"enabled", on}}); }

channel::Subscription Rtc::listenPeer(std::string peerId, PeerEvents events) const {
  return channel_.listen([peerId = std::move(peerId), events = std::move(events)](const json& e) {
    // The channel carries the events of all connections, so those of other peers are dropped here.
    // An event whose callback was left empty matches no branch below and is dropped too.
    if (!e.is_object() || textOf(e, "peerId") != peerId) return;
    const std::string kind = textOf(e, "event");
    if (kind == "iceCandidate" && events.candidate) {
      auto c = e.find("candidate");
      // An event without a candidate still reaches the callback, with an empty string and both
      // optional fields unset.
      events.candidate(candidateOf(c != e.end() ? *c : json()));
    } else if (kind == "track" && events.track) {
      std::vector<Stream> streams;
      auto list = e.find("streams");
      if (list != e.end() && list->is_array())
        for (const auto& s : *list) streams.push_back(Stream::fromJson(s, "id"));
      auto track = e.find("track");
      events.track(track != e.end() ? trackOf(*track) : Track{}, streams);
    } else if (kind == "connectionState" && events.connectionState) {
      events.connectionState(textOf(e, "state"));
    }
  });
}

}  // namespace rtc
