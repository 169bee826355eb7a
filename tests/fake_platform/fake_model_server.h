// A chat-completions server of the user's own, on loopback: it records each request and
// plays scripted replies in order (a canned answer when none is queued). It answers only
// POST <base>/chat/completions with a JSON body naming a model and its messages, and with
// a key set, only requests that carry it, as a real one would.
#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace fake {

class ModelServer {
 public:
  struct Script {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string location;  // a redirect's target
    bool hold = false;     // never answered until the server goes
  };

  ModelServer();
  ~ModelServer();
  ModelServer(const ModelServer&) = delete;
  ModelServer& operator=(const ModelServer&) = delete;

  std::string origin() const;  // "http://127.0.0.1:PORT"
  std::string endpoint() const { return origin() + "/v1"; }

  // Replies in order; each serves one request.
  void push(Script s) { scripts_.push_back(std::move(s)); }
  // A 200 whose first choice says `content`.
  static Script answer(const std::string& content);
  // Any status and body.
  static Script raw(int status, std::string body, std::string contentType = "application/json");
  static Script redirect(std::string to);
  // A request held open until the server goes or releaseHeld().
  static Script hold();
  // Without a queued script: `canned` of the request (a short answer by default).
  std::function<Script(const RecordedRequest&)> canned;
  // Required "Authorization: Bearer <key>" when not empty.
  std::string requiredKey;

  const std::vector<RecordedRequest>& requests() const { return requests_; }
  void clearRequests() {
    requests_.clear();
    clientPorts_.clear();
  }
  // How many client connections the requests since the last clear came over.
  size_t connections() const { return clientPorts_.size(); }
  size_t held() const { return held_.size(); }
  // Answers every held request with `s`.
  void releaseHeld(const Script& s);

 private:
  static void onRequest(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer self);
  void handle(SoupServerMessage* msg);
  static void send(SoupServerMessage* msg, const Script& s);

  SoupServer* server_ = nullptr;
  uint16_t port_ = 0;
  std::deque<Script> scripts_;
  std::vector<RecordedRequest> requests_;
  std::set<uint16_t> clientPorts_;
  std::vector<SoupServerMessage*> held_;
};

}  // namespace fake
