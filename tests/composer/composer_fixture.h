// What the composer tests share: an entity made in one line, and the screen's callbacks
// recorded.
#pragma once

#include <string>
#include <vector>

#include "app/chat/models.h"
#include "app/chat/ui/actions.h"
#include "runtime/timer.h"

namespace composer_test {

// Builds message entities in one call and hands out composer callbacks that append their arguments
// to a list, so a test can check which ran, in what order and with what. The callbacks capture the
// address of their Recorder, which must outlive and stay put for whatever holds the
// ComposerActions. Each appends before it returns its task, so a call is on the list even while
// its task is still waiting.
inline chat::MsgEntity ent(std::string type, int64_t offset, int64_t length) {
  chat::MsgEntity e;
  e.type = std::move(type);
  e.offset = offset;
  e.length = length;
  return e;
}

inline Task<void> nothingLeft() { co_return; }
inline Task<bool> answered(bool ok) { co_return ok; }

inline Task<void> laterBy(kv_clock::Duration d) { co_await timer::sleep(d); }

struct Call {
  std::string kind;
  std::string text;
  std::vector<chat::MsgEntity> entities;
  bool silent = false;
  std::vector<chat::LocalAttachment> files = {};
};

// The screen's callbacks, each noted; a send may take `sendTakes` of virtual time.
struct Recorder {
  std::vector<Call> calls;
  kv_clock::Duration sendTakes{0};

  chat::ComposerActions actions() {
    chat::ComposerActions a;
    a.sendText = [this](std::string text, std::vector<chat::MsgEntity> entities, bool silent) {
      calls.push_back({"text", std::move(text), std::move(entities), silent});
      // sendTakes is read on each call, so a test may set it after actions() was handed out; at
      // zero the task ends without waiting.
      return sendTakes.count() ? laterBy(sendTakes) : nothingLeft();
    };
    a.edit = [this](chat::MessagePtr, std::string text, std::vector<chat::MsgEntity> entities) {
      calls.push_back({"edit", std::move(text), std::move(entities)});
      return answered(true);
    };
    a.schedule = [this](std::string text, std::vector<chat::MsgEntity> entities) {
      calls.push_back({"schedule", std::move(text), std::move(entities)});
      return answered(true);  // as when the time picker was cancelled
    };
    a.sendAttachments = [this](std::vector<chat::LocalAttachment> files, std::string caption,
                               std::vector<chat::MsgEntity> entities) {
      calls.push_back({"attachments", std::move(caption), std::move(entities), false, std::move(files)});
      return nothingLeft();
    };
    a.sendVoice = [this](chat::LocalAttachment voice) {
      calls.push_back({"voice", "", {}, false, {std::move(voice)}});
      return nothingLeft();
    };
    a.sendDice = [this](std::string emoji) {
      calls.push_back({"dice", std::move(emoji), {}});
      return nothingLeft();
    };
    // These three take no arguments and differ only in kind, so one loop fills the slots. Each
    // lambda owns its kind as a string and copies it per call, so it can be called again.
    for (auto [slot, kind] : {std::pair{&a.sendLocation, "location"}, {&a.sendContact, "contact"}, {&a.sendPoll, "poll"}}) {
      *slot = [this, kind = std::string(kind)] {
        calls.push_back({kind, "", {}});
        return nothingLeft();
      };
    }
    return a;
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.kind);
    return out;
  }
};

}  // namespace composer_test
