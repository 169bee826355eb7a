/*
 * Connects coroutines to the kvembed messenger, which carries calls to the plugins, their events,
 * and their calls to the application. A MethodChannel uses its own messenger if given one,
 * otherwise the global one at the moment of each operation. Replies settle a Completer that
 * invoke() awaits, and error replies become PlatformError. Subscriptions remember the generation
 * they were made in, so replacing the global messenger makes them stale.
 */
#include "runtime/channel.h"

#include <glib.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace channel {
namespace {

kvembed::Messenger* g_messenger = nullptr;
kvembed::FrameRegistry* g_frames = nullptr;
// Changes with every setMessenger, so a subscription never unlistens on a messenger
// that has been replaced (and may be gone).
uint64_t g_generation = 1;

// Fails the call if the messenger drops it without ever answering (it was destroyed).
struct PendingCall {
  Completer<json> done;
  // This also runs after a normal reply, once the callback is released, so it relies on a settled
  // Completer ignoring a later failure.
  ~PendingCall() {
    done.fail(std::make_exception_ptr(PlatformError(kvembed::kNoReply, "The channel closed before replying")));
  }
};

}  // namespace

void setMessenger(kvembed::Messenger* m) {
  g_messenger = m;
  // The count rises even when the same pointer is set again.
  ++g_generation;
}

kvembed::Messenger* messenger() { return g_messenger; }

uint64_t messengerGeneration() { return g_generation; }

void setFrames(kvembed::FrameRegistry* f) { g_frames = f; }

kvembed::FrameRegistry* frames() { return g_frames; }

// The text is built from the members, because c and m have already been moved from. This needs
// what_ to stay declared after code and message.
PlatformError::PlatformError(std::string c, std::string m, json d)
    : code(std::move(c)), message(std::move(m)), details(std::move(d)), what_(code + ": " + message) {}

Subscription::Subscription(kvembed::Messenger* m, uint64_t generation, uint64_t token)
    : m_(m), generation_(generation), token_(token) {}

// The source is left with no messenger and token 0, so its destructor unlistens nothing.
Subscription::Subscription(Subscription&& o) noexcept
    : m_(std::exchange(o.m_, nullptr)), generation_(o.generation_), token_(std::exchange(o.token_, 0)) {}

Subscription& Subscription::operator=(Subscription&& o) noexcept {
  if (this != &o) {
    cancel();
    m_ = std::exchange(o.m_, nullptr);
    generation_ = o.generation_;
    token_ = std::exchange(o.token_, 0);
  }
  return *this;
}

Subscription::~Subscription() { cancel(); }

void Subscription::cancel() {
  const bool own = generation_ == 0;
  // The pointer alone is not enough, since a new messenger could be allocated at the old address.
  // The global count starts at 1, which leaves 0 free to mark a caller's own messenger.
  if (token_ && m_ && (own || (m_ == g_messenger && generation_ == g_generation))) m_->unlisten(token_);
  token_ = 0;
  m_ = nullptr;
}

MethodChannel::MethodChannel(std::string name, kvembed::Messenger* own) : name_(std::move(name)), own_(own) {}

kvembed::Messenger* MethodChannel::current() const { return own_ ? own_ : g_messenger; }

Task<json> MethodChannel::invoke(std::string method, json args) const {
  kvembed::Messenger* m = current();
  if (!m) throw PlatformError(kNoMessenger, "No messenger for channel " + name_);
  auto pending = std::make_shared<PendingCall>();
  // A separate copy to await, as pending is given up below.
  Completer<json> done = pending->done;
  m->invoke(name_, method, std::move(args), [pending](kvembed::Reply reply) {
    if (reply.ok) {
      pending->done.complete(std::move(reply.value));
    } else {
      pending->done.fail(std::make_exception_ptr(
          PlatformError(std::move(reply.error.code), std::move(reply.error.message), std::move(reply.error.details))));
    }
  });
  // If this coroutine kept its reference, a dropped callback would not destroy the PendingCall,
  // and the await would never end.
  pending.reset();  // the reply callback holds the only reference now
  co_return co_await done;
}

void MethodChannel::setMethodCallHandler(CallHandler handler) const {
  kvembed::Messenger* m = current();
  if (!m) {
    g_debug("channel %s: no messenger, calls are not answered", name_.c_str());
    return;
  }
  // Null is passed on as null; wrapping an empty handler would install one that throws on each
  // call.
  if (!handler) {
    m->setAppMethodHandler(name_, nullptr);
    return;
  }
  m->setAppMethodHandler(name_, [handler = std::move(handler)](const std::string& method, const json& args,
                                                               kvembed::MethodResult result) {
    json value;
    try {
      value = handler(method, args);
    } catch (const PlatformError& e) {
      result.error(e.code, e.message, e.details);
      return;
    } catch (const std::invalid_argument& e) {
      result.error(kvembed::kBadArguments, e.what());
      return;
    }
    // Anything else the messenger answers as a failed handler.
    result.success(std::move(value));
  });
}

Task<int64_t> createPlatformView(std::string viewType, json params) {
  const MethodChannel views(kPlatformViews);
  json args = {{"viewType", std::move(viewType)}, {"params", std::move(params)}};
  const json id = co_await views.invoke("create", std::move(args));
  // Signed and unsigned integers both pass, but 7.0 is refused.
  if (!id.is_number_integer()) throw PlatformError(kvembed::kBadArguments, "A view id is an integer");
  co_return id.get<int64_t>();
}

Task<void> disposePlatformView(int64_t id) {
  const MethodChannel views(kPlatformViews);
  json args = {{"id", id}};
  co_await views.invoke("dispose", std::move(args));
}

Subscription MethodChannel::listen(std::function<void(const json&)> fn) const {
  kvembed::Messenger* m = current();
  if (!m) {
    g_debug("channel %s: no messenger, events are not delivered", name_.c_str());
    // The empty subscription is inactive and does not start when a messenger is set later; the
    // caller has to listen again.
    return {};
  }
  return Subscription(m, own_ ? 0 : g_generation, m->listen(name_, std::move(fn)));
}

}  // namespace channel
