/*
 * Takes part in one audio or video call at a time, between a relay that exchanges JSON frames and
 * a WebRTC plugin driven through a messenger. Incoming frames start, advance or end the call held
 * in call_; plugin events send local candidates out and move the phase on. Set-up is a chain of
 * asynchronous steps, each started from the reply to an earlier one, with the tracks as the
 * exception. A reply can come after its call has ended, so continuations hold their own call and
 * compare it with call_ before going on. Whichever side finishes, end() releases what the call had
 * acquired.
 */
#include "call_peer.h"

#include <utility>

namespace webrtc_peer {

namespace {

// Frames come from other programs: a key of the wrong type reads as absent.
std::string textOf(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flagOf(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Returns 0 for a missing or non-integer id, which call() takes as nobody to ring.
int64_t idOf(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// Runs fn once on the main loop and returns the source id. The heap copy of fn is freed by the
// destroy callback, whether the timer fired or was removed early. After firing, the id is dead, so
// the callback has to clear any stored copy before someone removes it again.
guint after(std::chrono::milliseconds delay, std::function<void()> fn) {
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace

// The endpoint is built from the stored options, not the moved-from parameter, so options_ has to
// be declared ahead of endpoint_.
CallPeer::CallPeer(Send send, Options options)
    : send_(std::move(send)), options_(std::move(options)), endpoint_(options_.devices) {
  listening_ = endpoint_.messenger.listen(KV_WEBRTC_CHANNEL, [this](const json& e) { onEvent(e); });
}

CallPeer::~CallPeer() {
  // Goes first: a reply that arrives during the rest of the teardown finds the token expired and
  // returns without touching this object.
  alive_.reset();
  endpoint_.messenger.unlisten(listening_);
  // The endpoint's plugin goes with it, and takes the call's peer and tracks along.
  if (call_ && call_->timer != 0) g_source_remove(call_->timer);
}

CallPeer::Phase CallPeer::phase() const { return call_ ? call_->phase : Phase::idle; }

std::string CallPeer::callId() const { return call_ ? call_->id : ""; }

std::string CallPeer::peerId() const { return call_ ? call_->peer : ""; }

// Builds the common frame and lays the extra keys over it, so an extra key with the same name as a
// common one wins.
void CallPeer::send(const Call& c, const char* action, json extra) {
  json frame = {{"t", "call"}, {"call_id", c.id}, {"a", action}};
  for (auto& [k, v] : extra.items()) frame[k] = std::move(v);
  send_(frame);
}

// ---------------------------------------------------------------- frames in

void CallPeer::onFrame(const json& f) {
  if (!f.is_object()) return;
  const std::string t = textOf(f, "t");
  if (t == "ev") {
    // A chat message whose text is kCallMe makes this side ring the sender back, audio only. Other
    // events are dropped.
    const auto data = f.find("data");
    if (textOf(f, "type") != "msg" || data == f.end() || !data->is_object()) return;
    const auto sender = data->find("sender");
    if (textOf(*data, "text") == kCallMe && sender != data->end() && sender->is_object()) call(idOf(*sender, "id"), false);
    return;
  }
  if (t != "call") return;
  const std::string a = textOf(f, "a");
  if (a == "incoming") {
    incoming(f);
    return;
  }
  // From here on a frame must name the current call, so a late hangup for an earlier one can't end
  // this one.
  if (!call_ || textOf(f, "call_id") != call_->id) return;
  if (a == "accept") {
    answered(call_, textOf(f, "sdp"));
  } else if (a == "ice") {
    if (auto c = f.find("candidate"); c != f.end()) addIce(call_, *c);
  } else if (a == "hangup" || a == "declined" || a == "busy" || a == "missed" || a == "gone" || a == "error" ||
             a == "taken") {
    // The other side is already done with the call, so no hangup is sent back.
    end();
  }
}

void CallPeer::incoming(const json& f) {
  const std::string id = textOf(f, "call_id");
  if (call_ || id.empty()) return;  // the relay tells the caller we are busy
  auto c = std::make_shared<Call>();
  c->id = id;
  c->video = flagOf(f, "video");
  c->offer = textOf(f, "sdp");
  call_ = c;
  // The call rings for the configured delay before it is answered. The closure keeps the call
  // alive, while the call stores just the timer's id, so there is no ownership cycle.
  c->timer = after(options_.answerAfter, [this, c] {
    // The source is finished once this runs; a stale id would make end() try to remove it again.
    c->timer = 0;
    if (call_ != c) return;
    c->phase = Phase::connecting;
    open(c, [this, c] { answer(c); });
  });
  send(*c, "ringing");
}

// ---------------------------------------------------------------- set-up

void CallPeer::step(const CallPtr& c, const std::string& method, json args, Then then) {
  // Invokes one plugin method and runs then on success. The weak token is tested before any member
  // is used, because the reply may outlive this object.
  std::weak_ptr<bool> alive = alive_;
  endpoint_.messenger.invoke(KV_WEBRTC_CHANNEL, method, std::move(args),
                             [this, alive, c, method, then = std::move(then)](kvembed::Reply r) {
                               if (alive.expired()) return;
                               // The call ended while the request was in flight. A connection or
                               // stream created by it was never stored in the call, so end()
                               // couldn't release it and it is released here. If end() ran during
                               // getUserMedia, for example, it closed the peer and this branch
                               // disposes the stream.
                               if (call_ != c) {
                                 if (r.ok && method == "createPeerConnection") quietly("close", {{"peerId", r.value["peerId"]}});
                                 if (r.ok && method == "getUserMedia") quietly("streamDispose", {{"streamId", r.value["streamId"]}});
                                 return;
                               }
                               // A failure at any step gives up the whole call and tells the other
                               // side.
                               if (!r.ok) {
                                 g_warning("call peer: %s failed: %s %s", method.c_str(), r.error.code.c_str(), r.error.message.c_str());
                                 send(*c, "hangup");
                                 end();
                                 return;
                               }
                               then(r.value);
                             });
}

// For requests whose failure doesn't matter to the call: it is only logged. The callback captures
// nothing of this object, so it may run after the peer is gone.
void CallPeer::quietly(const std::string& method, json args) {
  endpoint_.messenger.invoke(KV_WEBRTC_CHANNEL, method, std::move(args), [method](kvembed::Reply r) {
    if (!r.ok) g_message("call peer: %s: %s %s", method.c_str(), r.error.code.c_str(), r.error.message.c_str());
  });
}

// Shared by both directions: creates the connection, opens the local media, adds the tracks, then
// continues. Each id is stored as soon as it is known, so end() can release it if the call stops
// halfway.
void CallPeer::open(const CallPtr& c, std::function<void()> then) {
  const json config = {{"configuration", {{"iceServers", json::array()}, {"sdpSemantics", "unified-plan"}}}};
  step(c, "createPeerConnection", config, [this, c, then](const json& pc) {
    c->peer = textOf(pc, "peerId");
    const json media = {{"audio", true}, {"video", c->video ? json{{"width", 640}, {"height", 480}} : json(false)}};
    step(c, "getUserMedia", {{"constraints", media}}, [this, c, then](const json& got) {
      c->stream = textOf(got, "streamId");
      // Calls reach the plugin in the order made: the tracks are added before what follows.
      for (const auto& t : got.value("tracks", json::array()))
        step(c, "addTrack", {{"peerId", c->peer}, {"trackId", t.value("id", "")}, {"streamIds", {c->stream}}},
             [](const json&) {});
      // Runs without waiting for the addTrack replies. If one of them fails, step() still ends the
      // call.
      then();
    });
  });
}

// The answering side: apply the caller's offer, create an answer, set it locally, then send it.
void CallPeer::answer(const CallPtr& c) {
  step(c, "setRemoteDescription", {{"peerId", c->peer}, {"sdp", c->offer}, {"type", "offer"}}, [this, c](const json&) {
    // Set before the queue is emptied, otherwise addIce() would put each candidate straight back.
    c->remoteSet = true;
    for (const auto& cand : std::exchange(c->ice, {})) addIce(c, cand);
    const json constraints = {{"offerToReceiveAudio", true}, {"offerToReceiveVideo", true}};
    step(c, "createAnswer", {{"peerId", c->peer}, {"constraints", constraints}}, [this, c](const json& made) {
      const std::string sdp = textOf(made, "sdp");
      // The answer goes out only once the plugin has accepted it as the local description.
      step(c, "setLocalDescription", {{"peerId", c->peer}, {"sdp", sdp}, {"type", "answer"}},
           [this, c, sdp](const json&) { send(*c, "accept", {{"sdp", sdp}}); });
    });
  });
}

void CallPeer::call(int64_t to, bool video) {
  if (call_ || to == 0) return;
  auto c = std::make_shared<Call>();
  gchar* uuid = g_uuid_string_random();
  c->id = uuid;
  g_free(uuid);
  c->video = video;
  c->outgoing = true;
  // Claimed before any asynchronous work, so an incoming call during set-up is turned away by
  // incoming().
  call_ = c;
  open(c, [this, c, to] {
    const json constraints = {{"offerToReceiveAudio", true}, {"offerToReceiveVideo", c->video}};
    step(c, "createOffer", {{"peerId", c->peer}, {"constraints", constraints}}, [this, c, to](const json& made) {
      const std::string sdp = textOf(made, "sdp");
      // The callee hears of the call only here, after the offer is in place locally; a failure
      // earlier sends no invite.
      step(c, "setLocalDescription", {{"peerId", c->peer}, {"sdp", sdp}, {"type", "offer"}},
           [this, c, to, sdp](const json&) { send(*c, "invite", {{"to", to}, {"video", c->video}, {"sdp", sdp}}); });
    });
  });
}

void CallPeer::answered(const CallPtr& c, const std::string& sdp) {
  // Accepts one answer, for a call placed from here that already has its connection. The phase
  // changes right after, so a repeated accept is ignored.
  if (!c->outgoing || c->phase != Phase::ringing || c->peer.empty()) return;
  c->phase = Phase::connecting;
  step(c, "setRemoteDescription", {{"peerId", c->peer}, {"sdp", sdp}, {"type", "answer"}}, [this, c](const json&) {
    c->remoteSet = true;
    for (const auto& cand : std::exchange(c->ice, {})) addIce(c, cand);
  });
}

// ---------------------------------------------------------------- candidates and states

void CallPeer::addIce(const CallPtr& c, const json& cand) {
  if (!cand.is_object()) return;
  // WebRTC can't take a remote candidate before the remote description, so early ones wait in
  // arrival order until answer() or answered() sets it.
  if (!c->remoteSet) {
    c->ice.push_back(cand);
    return;
  }
  json args = {{"peerId", c->peer}, {"candidate", textOf(cand, "candidate")}};
  if (auto mid = cand.find("sdpMid"); mid != cand.end() && mid->is_string()) args["sdpMid"] = *mid;
  if (auto index = cand.find("sdpMLineIndex"); index != cand.end() && index->is_number_integer()) args["sdpMLineIndex"] = *index;
  // One bad candidate doesn't have to sink the call, since others may still connect, so this
  // doesn't go through step().
  quietly("addCandidate", std::move(args));
}

void CallPeer::onEvent(const json& e) {
  // Ignores events from a connection that isn't the current call's, such as one just closed.
  if (!call_ || call_->peer.empty() || textOf(e, "peerId") != call_->peer) return;
  const std::string event = textOf(e, "event");
  if (event == "iceCandidate") {
    const json& cand = e.value("candidate", json::object());
    // An empty candidate marks the end of gathering and isn't passed on.
    if (textOf(cand, "candidate").empty()) return;
    send(*call_, "ice", {{"candidate", cand}});
  } else if (event == "connectionState") {
    const std::string state = textOf(e, "state");
    if (state == "connected") {
      call_->phase = Phase::active;
    } else if (state == "failed") {
      send(*call_, "hangup");
      // Clears call_, so the hangup has to be sent first and nothing may use call_ afterwards.
      end();
    }
  }
}

void CallPeer::end() {
  if (!call_) return;
  // Detached before anything is released: replies still pending for this call now count as stale
  // in step(), and a second end() finds nothing to do.
  CallPtr c = std::exchange(call_, nullptr);
  if (c->timer != 0) g_source_remove(c->timer);
  c->timer = 0;
  // Closing the peer also stops the tracks it sent.
  if (!c->peer.empty()) quietly("close", {{"peerId", c->peer}});
  // The stream is separate from the peer and exists only if getUserMedia had answered.
  if (!c->stream.empty()) quietly("streamDispose", {{"streamId", c->stream}});
}

}  // namespace webrtc_peer
