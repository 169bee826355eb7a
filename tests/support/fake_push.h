// A push library that records what the app asks of it, and fails where a test says so.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "shared/start/push_service.h"

class FakePush : public PushClient {
 public:
  bool failSetup = false, failAlias = false;
  std::vector<std::string> calls;

  Task<void> setup(std::string appKey, std::string channel, bool production) override {
    calls.push_back("setup " + appKey + "|" + channel + "|" + (production ? "prod" : "dev"));
    if (failSetup) throw std::runtime_error("no network");
    co_return;
  }
  Task<void> requestPermission() override {
    calls.push_back("permission");
    co_return;
  }
  Task<void> setAlias(std::string alias) override {
    calls.push_back("alias " + alias);
    if (failAlias) throw std::runtime_error("alias refused");
    co_return;
  }
  Task<void> deleteAlias() override {
    calls.push_back("delete alias");
    co_return;
  }
};
