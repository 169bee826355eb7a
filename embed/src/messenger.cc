// Named channels. Every callback into the app or a plugin runs from the main loop,
// never inside the call that caused it, and never lets an exception escape.
#include "kvembed/channel.h"

#include "kvembed/args.h"

#include <glib.h>

#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace kvembed {

namespace {

// Runs `fn` once from the default main context. Safe from any thread.
void postToMainLoop(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

template <typename Fn>
void guarded(const char* what, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    g_warning("kvembed: %s threw: %s", what, e.what());
  } catch (...) {
    g_warning("kvembed: %s threw", what);
  }
}

Reply errorReply(std::string code, std::string message, json details = nullptr) {
  Reply r;
  r.ok = false;
  r.error = MethodError{std::move(code), std::move(message), std::move(details)};
  return r;
}

}  // namespace

// What the pending callbacks of a messenger share with it; they hold it weakly so a
// reply or event that arrives after the messenger is gone goes nowhere.
struct Core {
  std::map<std::string, MethodHandler> handlers;     // plugin side: the app's calls
  std::map<std::string, MethodHandler> appHandlers;  // app side: the plugins' calls
  struct Listener {
    std::string channel;
    EventListener fn;
  };
  std::map<uint64_t, Listener> listeners;
  uint64_t nextToken = 1;

  std::mutex eventsMutex;  // sendEvent may come from a streaming thread
  std::deque<std::pair<std::string, json>> events;
  bool drainScheduled = false;
};

struct Messenger::Impl {
  std::shared_ptr<Core> core = std::make_shared<Core>();
};

struct MethodResult::State {
  std::weak_ptr<Core> core;
  ReplyCallback onReply;
  std::mutex mutex;
  bool answered = false;

  // First answer wins; the reply goes out from the main loop.
  void answer(Reply reply) {
    {
      std::lock_guard lock(mutex);
      if (answered) return;
      answered = true;
    }
    postToMainLoop([core = core, cb = std::move(onReply), reply = std::move(reply)]() mutable {
      if (core.expired() || !cb) return;
      guarded("reply callback", [&] { cb(std::move(reply)); });
    });
  }

  ~State() {
    bool pending;
    {
      std::lock_guard lock(mutex);
      pending = !answered;
    }
    if (pending) answer(errorReply(kNoReply, "The handler dropped the call without answering"));
  }
};

MethodResult::MethodResult(std::shared_ptr<State> s) : s_(std::move(s)) {}

void MethodResult::success(json value) {
  Reply r;
  r.ok = true;
  r.value = std::move(value);
  s_->answer(std::move(r));
}

void MethodResult::error(std::string code, std::string message, json details) {
  s_->answer(errorReply(std::move(code), std::move(message), std::move(details)));
}

void MethodResult::notImplemented() { error(kNotImplemented, "Not implemented"); }

bool MethodResult::answered() const {
  std::lock_guard lock(s_->mutex);
  return s_->answered;
}

Messenger::Messenger() : impl_(std::make_unique<Impl>()) {}
Messenger::~Messenger() = default;

namespace {

using HandlerMap = std::map<std::string, MethodHandler> Core::*;

// Hands one call to the handler of `channel` in `which` map, from the main loop.
void dispatch(std::weak_ptr<Core> weak, HandlerMap which, const std::string& channel, const std::string& method,
              json args, ReplyCallback onReply) {
  postToMainLoop([weak, which, channel, method, args = std::move(args), onReply = std::move(onReply)]() mutable {
    auto core = weak.lock();
    if (!core) return;
    auto state = std::make_shared<MethodResult::State>();
    state->core = weak;
    state->onReply = std::move(onReply);
    auto& handlers = (*core).*which;
    auto it = handlers.find(channel);
    if (it == handlers.end()) {
      state->answer(errorReply(kNotImplemented, "No handler on channel " + channel));
      return;
    }
    // A copy: the handler may replace itself while it runs.
    MethodHandler handler = it->second;
    core.reset();
    try {
      handler(method, args, MethodResult(state));
    } catch (const ArgumentError& e) {
      state->answer(errorReply(kBadArguments, e.what()));
    } catch (const std::exception& e) {
      state->answer(errorReply(kHandlerFailed, e.what()));
    } catch (...) {
      state->answer(errorReply(kHandlerFailed, "Unknown exception in " + channel + "." + method));
    }
  });
}

void setHandler(std::map<std::string, MethodHandler>& handlers, const std::string& channel, MethodHandler handler) {
  if (handler)
    handlers[channel] = std::move(handler);
  else
    handlers.erase(channel);
}

}  // namespace

void Messenger::setMethodHandler(const std::string& channel, MethodHandler handler) {
  setHandler(impl_->core->handlers, channel, std::move(handler));
}

bool Messenger::hasHandler(const std::string& channel) const { return impl_->core->handlers.count(channel) > 0; }

void Messenger::setAppMethodHandler(const std::string& channel, MethodHandler handler) {
  setHandler(impl_->core->appHandlers, channel, std::move(handler));
}

bool Messenger::hasAppHandler(const std::string& channel) const { return impl_->core->appHandlers.count(channel) > 0; }

void Messenger::invoke(const std::string& channel, const std::string& method, json args, ReplyCallback onReply) {
  dispatch(impl_->core, &Core::handlers, channel, method, std::move(args), std::move(onReply));
}

void Messenger::invokeApp(const std::string& channel, const std::string& method, json args, ReplyCallback onReply) {
  dispatch(impl_->core, &Core::appHandlers, channel, method, std::move(args), std::move(onReply));
}

uint64_t Messenger::listen(const std::string& channel, EventListener listener) {
  auto& core = *impl_->core;
  const uint64_t token = core.nextToken++;
  core.listeners[token] = Core::Listener{channel, std::move(listener)};
  return token;
}

void Messenger::unlisten(uint64_t token) { impl_->core->listeners.erase(token); }

void Messenger::sendEvent(const std::string& channel, json event) {
  auto& core = *impl_->core;
  std::lock_guard lock(core.eventsMutex);
  core.events.emplace_back(channel, std::move(event));
  if (core.drainScheduled) return;
  core.drainScheduled = true;
  std::weak_ptr<Core> weak = impl_->core;
  postToMainLoop([weak] {
    auto core = weak.lock();
    if (!core) return;
    for (;;) {
      std::pair<std::string, json> next;
      {
        std::lock_guard lock(core->eventsMutex);
        if (core->events.empty()) {
          core->drainScheduled = false;
          return;
        }
        next = std::move(core->events.front());
        core->events.pop_front();
      }
      // Listeners may listen or unlisten while we deliver: walk a snapshot of tokens.
      std::vector<uint64_t> tokens;
      for (const auto& [token, l] : core->listeners)
        if (l.channel == next.first) tokens.push_back(token);
      for (uint64_t token : tokens) {
        auto it = core->listeners.find(token);
        if (it == core->listeners.end()) continue;
        EventListener fn = it->second.fn;
        guarded("event listener", [&] { fn(next.second); });
      }
    }
  });
}

}  // namespace kvembed
