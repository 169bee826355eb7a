// The AI tests' fixture: a signed-in user with two bots of their own on the fake platform,
// a chat-completions server of the user's own on loopback, the secure store chosen per
// test (an in-memory Secret Service or none) and the debug log captured.
#pragma once

#include <string>
#include <vector>

#include "app/ai/local_model.h"
#include "area_ai.h"
#include "fake_model_server.h"
#include "support/signed_in.h"

class AiTest : public SignedInTest {
 protected:
  AiTest();
  ~AiTest() override;

  area_ai::Model& ai() { return fp.model<area_ai::Model>(); }
  // A bot of the signed-in user; returns its id.
  int64_t addBot(const std::string& name, const std::string& mode, bool active = true);
  // No Secret Service from now on (the default is the in-memory one).
  void withoutSecureStore();
  // The local model pointed at the loopback server.
  void saveModel(const std::string& key = "");
  // The debug lines logged since the test began.
  std::vector<std::string> logLines() const;
  bool logged(const std::string& part) const;
  // The preference file's bytes as they are on disk.
  std::string prefsFile() const;
  // How often the service was asked for a bot's task.
  size_t pulls(int64_t bot) const;

  fake::ModelServer model;
  int64_t serverBot = 0, clientBot = 0;
};
