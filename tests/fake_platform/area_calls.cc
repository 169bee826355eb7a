/*
 * Relays call signalling between two users and keeps the record of each call in the platform's
 * Model. A frame enters through onFrame from a socket or through fromBot from a bot; handle checks
 * it against the call's state and changes that state, and relay passes it to the other side unless
 * a test drops or holds it. A bot's handler runs inside the function that sends to it, so a call
 * is stored before frames about it go out. The history route walks Model::order and looks each id
 * up in Model::calls, so a new call must be put in both.
 */
#include "area_calls.h"

#include <glib.h>

#include "area_auth.h"
#include "area_chat.h"

namespace area_calls {

namespace {

using fake::Reply;
using fake::Request;

Model& model(fake::FakePlatform& p) { return p.model<Model>(); }

// Milliseconds from the platform's own clock when a test has set one, so that durations can be
// controlled; otherwise GLib's monotonic microseconds divided by 1000.
int64_t nowMs(fake::FakePlatform& p) { return p.clock ? p.clock() : g_get_monotonic_time() / 1000; }

json frameOf(const std::string& id, const std::string& a) { return {{"t", "call"}, {"call_id", id}, {"a", a}}; }

// The weak handle does not keep a connection alive: a socket that is gone or closed just loses the
// frame, without an error.
void toSocket(const std::weak_ptr<fake::SocketConn>& s, const json& frame) {
  if (auto c = s.lock(); c && c->open()) c->send(frame);
}

// A frame passed on from one side to the other: dropped or held when the test says so.
void relay(fake::FakePlatform& p, int64_t to, const std::weak_ptr<fake::SocketConn>& socket, const json& frame) {
  Model& m = model(p);
  // Dropping is tested before holding, so with both flags set the frame is lost rather than
  // queued.
  if (m.dropRelay) return;
  if (m.holdRelay) {
    m.held.push_back({socket, frame});
    return;
  }
  // An empty handle also counts as expired. That is the case for a bot and for a callee who has
  // not answered yet: the bot's handler gets the frame, and a person gets it on every open socket
  // through push.
  if (socket.expired() && m.bots.count(to)) m.bots[to](frame);
  else if (!socket.expired()) toSocket(socket, frame);
  else push(p, to, frame);
}

void end(fake::FakePlatform& p, Call& call, const std::string& state) {
  call.state = state;
  // Only an answered call has a length; a missed, declined or canceled one keeps 0. Whole seconds
  // are kept: answered at 10000 ms and ended at 75900 ms gives 65.
  if (state == "ended" && call.answeredMs) call.duration = (nowMs(p) - call.answeredMs) / 1000;
}

// The platform's own handle of a socket it handed us by reference.
std::weak_ptr<fake::SocketConn> handleOf(fake::FakePlatform& p, const fake::SocketConn* c) {
  // Compares addresses to find the shared pointer behind the reference. A bot's null pointer
  // matches none and yields the empty handle that relay expects for bots.
  for (auto& s : p.sockets("/ws/v2"))
    if (s.get() == c) return s;
  return {};
}

// "taken" to the callee's sockets other than the one that answered or declined.
void takenElsewhere(fake::FakePlatform& p, const Call& call, const fake::SocketConn* by) {
  for (auto& s : p.sockets("/ws/v2"))
    if (s.get() != by && s->open() && s->state.count("user") && s->state["user"] == call.callee)
      s->send(frameOf(call.id, "taken"));
}

json peerOf(fake::FakePlatform& p, int64_t id) {
  const fake::User* u = p.findUser(id);
  return {{"id", id}, {"name", u ? u->name : ""}, {"avatar", ""}};
}

// Every frame the relay takes: `c` is the sender's socket (null for a bot).
void handle(fake::FakePlatform& p, fake::SocketConn* c, int64_t from, const json& frame) {
  Model& m = model(p);
  // Logged before any check, so refused, late and malformed call frames show up in the log too.
  m.log.push_back({nowMs(p), from, frame});
  const std::string a = frame.value("a", "");
  const std::string id = frame.value("call_id", "");
  // Answers the sender itself, past relay, so the drop and hold switches do not affect errors,
  // "busy" or "gone".
  auto reply = [&](json f) {
    if (c) c->send(f);
    else if (m.bots.count(from)) m.bots[from](f);
  };
  if (a == "invite") {
    const json& to = frame.contains("to") ? frame["to"] : json();
    // A missing or non-integer "to" becomes 0 and then goes through the same user lookup as a real
    // id.
    const int64_t callee = to.is_number_integer() ? to.get<int64_t>() : 0;
    json err = frameOf(id, "error");
    // The id is the key of the call map, so an empty or already used one is refused; otherwise a
    // second invite would overwrite an existing record.
    if (id.empty() || m.calls.count(id)) {
      err["message"] = "通话编号不对";
      reply(err);
      return;
    }
    if (callee == from || !p.findUser(callee)) {
      err["message"] = callee == from ? "不能打给自己" : "找不到这个用户";
      reply(err);
      return;
    }
    Call call;
    call.id = id;
    call.caller = from;
    call.callee = callee;
    call.video = frame.value("video", false);
    call.startedAt = fake::stamp();
    call.callerSocket = handleOf(p, c);
    bool busy = false;
    // Only the callee's ringing or active calls count here; finished records never make anyone
    // busy.
    for (auto& [other, o] : m.calls)
      if (o.live() && (o.caller == callee || o.callee == callee)) busy = true;
    // Entered before the busy branch so that a busy attempt also appears in the history of both
    // sides.
    m.order.push_back(id);
    if (busy) {
      call.state = "busy";
      m.calls[id] = call;
      reply(frameOf(id, "busy"));
      return;
    }
    call.state = "ringing";
    // Stored before the push below: a bot gets "incoming" synchronously and may accept at once
    // through fromBot, which has to find the call by its id.
    m.calls[id] = call;
    json incoming = frameOf(id, "incoming");
    incoming["video"] = call.video;
    incoming["sdp"] = frame.value("sdp", "");
    incoming["from"] = peerOf(p, from);
    push(p, callee, incoming);
    // Early candidates follow "incoming", so the callee already knows the call they belong to. The
    // empty handle sends them to all the callee's sockets, as none has answered yet.
    for (const auto& f : m.early[id]) relay(p, callee, {}, f);
    m.early.erase(id);
    // The timer captures the id and looks the call up again, because by then it may have been
    // answered or ended. Only a call still ringing turns into "missed", and both sides are told.
    p.later(m.ringLimit, [&p, id] {
      auto it = model(p).calls.find(id);
      if (it == model(p).calls.end() || it->second.state != "ringing") return;
      Call& call = it->second;
      end(p, call, "missed");
      if (!call.callerSocket.expired()) toSocket(call.callerSocket, frameOf(id, "missed"));
      else push(p, call.caller, frameOf(id, "missed"));
      push(p, call.callee, frameOf(id, "missed"));
    });
    return;
  }
  auto it = m.calls.find(id);
  // Candidates and media flags of a call that ended meanwhile are dropped; those of one
  // whose invite is still on its way wait for it.
  const bool trickle = a == "ice" || a == "media";
  if (trickle && it == m.calls.end()) {
    // For example, an "ice" frame for call "c1" that arrives before its invite is kept under "c1"
    // and leaves in its original order once the invite is accepted. Without an id it could never
    // be matched, so it is dropped.
    if (!id.empty()) m.early[id].push_back(frame);
    return;
  }
  if (trickle && !it->second.live()) return;
  if (it == m.calls.end() || !it->second.live()) {
    reply(frameOf(id, "gone"));
    return;
  }
  Call& call = it->second;
  // A user who is on neither side gets the same "gone" as for an unknown call, so the answer does
  // not reveal that the call exists.
  if (from != call.caller && from != call.callee) {
    reply(frameOf(id, "gone"));
    return;
  }
  const bool byCaller = from == call.caller;
  // The callee's side: its answering socket once answered, else all its sockets.
  auto toCallee = [&](const json& f) { relay(p, call.callee, call.answerSocket, f); };
  auto toCaller = [&](const json& f) { relay(p, call.caller, call.callerSocket, f); };
  if (a == "ringing" && !byCaller) {
    toCaller(frame);
  } else if (a == "accept" && !byCaller && call.state == "ringing") {
    // State, time and answering socket are set before the caller hears of it, since a caller that
    // is a bot may send its next frame from inside toCaller. From here on, toCallee reaches only
    // the socket that answered.
    call.state = "active";
    call.answeredMs = nowMs(p);
    call.answerSocket = handleOf(p, c);
    toCaller(frame);
    takenElsewhere(p, call, c);
  } else if (a == "decline" && !byCaller && call.state == "ringing") {
    end(p, call, "declined");
    toCaller(frameOf(id, "declined"));
    takenElsewhere(p, call, c);
  } else if (a == "hangup") {
    // Who hangs up decides the record of a ringing call: "canceled" for the caller, "declined" for
    // the callee. Once active, either side gives "ended" with a duration.
    if (call.state == "ringing") end(p, call, byCaller ? "canceled" : "declined");
    else end(p, call, "ended");
    if (byCaller) toCallee(frameOf(id, "hangup"));
    else toCaller(frameOf(id, "hangup"));
  } else if (a == "ice" || a == "media") {
    if (byCaller) toCallee(frame);
    else toCaller(frame);
  }
}

}  // namespace

void onFrame(fake::FakePlatform& p, fake::SocketConn& c, int64_t from, const json& frame) { handle(p, &c, from, frame); }

void fromBot(fake::FakePlatform& p, int64_t bot, const json& frame) { handle(p, nullptr, bot, frame); }

void push(fake::FakePlatform& p, int64_t userId, const json& frame) {
  Model& m = model(p);
  // A bot is served by its handler alone, even if sockets are signed in as that user.
  if (m.bots.count(userId)) {
    m.bots[userId](frame);
    return;
  }
  for (auto& s : p.sockets("/ws/v2"))
    if (s->open() && s->state.count("user") && s->state["user"] == userId) s->send(frame);
}


void releaseRelay(fake::FakePlatform& p) {
  // The queue is taken out and the hold lifted before sending, so frames relayed from now on pass
  // directly. Held frames keep their order and go to the socket noted when they were queued.
  auto held = std::move(model(p).held);
  model(p).held.clear();
  model(p).holdRelay = false;
  for (auto& [socket, frame] : held) toSocket(socket, frame);
}

void record(fake::FakePlatform& p, int64_t caller, int64_t callee, bool video, const std::string& state,
            int64_t duration, int minutesAgo) {
  Call call;
  // The prefix sets seeded ids apart from plain numbers, and nextId keeps them distinct from each
  // other.
  call.id = "seed" + std::to_string(p.nextId());
  call.caller = caller;
  call.callee = callee;
  call.video = video;
  call.state = state;
  call.duration = duration;
  call.startedAt = fake::stamp(-minutesAgo);
  model(p).order.push_back(call.id);
  model(p).calls[call.id] = call;
}

namespace {

// A stored message in a chat with bots goes to each bot but the sender, as the "msg"
// event its socket would get.
void messageToBots(fake::FakePlatform& p, const Reply& reply) {
  // Refused or failed sends stored no message, so only 2xx replies go further: 201 / 100 is 2, 404
  // / 100 is 4.
  if (reply.status / 100 != 2 || model(p).bots.empty()) return;
  const json msg = json::parse(reply.body, nullptr, false);
  if (!msg.is_object() || !msg.value("chat_id", json()).is_number_integer()) return;
  auto& chats = p.model<area_chat::Model>().chats;
  auto chat = chats.find(msg["chat_id"].get<int64_t>());
  if (chat == chats.end()) return;
  const json sender = msg.value("sender", json::object()).value("id", json());
  const json seq = msg.value("seq", json());
  const auto& log = chat->second.log;
  // Searched from the newest event backwards, as the message just sent is normally near the end.
  // The event at index 4 has pts 5, hence the + 1 for chatFrame.
  for (size_t i = log.size(); i-- > 0;) {
    const json& ev = log[i];
    if (ev.value("type", "") != "msg" || ev.value("data", json::object()).value("seq", json()) != seq) continue;
    const json frame = area_chat::chatFrame(p, chat->first, static_cast<int64_t>(i) + 1);
    // The handlers are copied out before any runs, because a bot may post or change the chat's
    // members while it answers, which would disturb the loop over them.
    std::vector<std::function<void(const json&)>> to;
    for (const auto& [member, role] : chat->second.members)
      if (auto bot = model(p).bots.find(member); bot != model(p).bots.end() && json(member) != sender) to.push_back(bot->second);
    for (const auto& b : to) b(frame);
    return;
  }
}

void install(fake::FakePlatform& p) {
  p.route("GET", "/chat/v1/calls/ice-servers", [&p](Request& req) {
    p.requireUser(req);
    if (model(p).iceDown) return Reply::json(json{{"detail", "通话服务暂时不可用"}}, 503);
    return Reply::json(json{{"ice_servers", model(p).iceServers}});
  });
  p.route("GET", "/chat/v1/calls", [&p](Request& req) {
    const int64_t me = p.requireUser(req).id;
    json items = json::array();
    const Model& m = model(p);
    // Walks the ids backwards to list the newest call first.
    for (auto it = m.order.rbegin(); it != m.order.rend(); ++it) {
      const Call& call = m.calls.at(*it);
      if (call.caller != me && call.callee != me) continue;
      const bool outgoing = call.caller == me;
      // A call still in progress is listed as "ended" with duration 0, so clients never see the
      // states "ringing" or "active" in the history.
      items.push_back({{"id", call.id}, {"peer", peerOf(p, outgoing ? call.callee : call.caller)},
                       {"outgoing", outgoing}, {"video", call.video}, {"state", call.live() ? "ended" : call.state},
                       {"duration", call.duration}, {"started_at", call.startedAt}});
    }
    return Reply::json(json{{"items", items}});
  });
  // Sends pass by unchanged; bots see them.
  p.rewrite("POST", "/chat/v1/chats/{chat}/messages", [&p](const Request&, Reply& reply) { messageToBots(p, reply); });
}

void seed(fake::FakePlatform& p) {
  p.seedFirst("auth");
  const int64_t me = area_auth::demoUser(p);
  const int64_t friendId = p.addUser({0, "13900000031", "林小满", "customer"}).id;
  // Every state both ways, voice and video, oldest first.
  struct Seeded {
    bool mine;
    bool video;
    const char* state;
    int64_t duration;
  };
  const Seeded list[] = {
      {true, false, "ended", 125},  {false, false, "ended", 3725}, {true, true, "ended", 48},
      {false, true, "ended", 7},    {true, false, "missed", 0},    {false, true, "missed", 0},
      {true, true, "declined", 0},  {false, false, "declined", 0}, {true, false, "busy", 0},
      {false, false, "busy", 0},    {true, true, "canceled", 0},   {false, true, "canceled", 0},
  };
  // Starts nine days back, 12960 minutes, and moves 17 hours forward per record; the twelfth and
  // last lies 1740 minutes, or 29 hours, ago.
  int minutes = 60 * 24 * 9;
  for (const auto& s : list) {
    record(p, s.mine ? me : friendId, s.mine ? friendId : me, s.video, s.state, s.duration, minutes);
    minutes -= 60 * 17;
  }
  // The echo peer, to call at any time: its private chat says how.
  const int64_t echo = p.addUser({0, kEchoPhone, kEchoName, "customer"}).id;
  const int64_t chat = area_chat::createChat(p, "private", kEchoName, {me, echo});
  area_chat::postMessage(p, chat, echo, {{"kind", "text"}, {"text", "我是回声,打电话给我会接;发「打给我」,我就打给你。"}}, false);
}

}  // namespace

}  // namespace area_calls

FAKE_PLATFORM_AREA(calls, area_calls::install, area_calls::seed);
