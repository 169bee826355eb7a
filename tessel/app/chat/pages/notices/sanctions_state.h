// 处罚与申诉: the user's sanctions, active and past, and one appeal per sanction.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace sanctions_page {

using chat::Json;

class SanctionsState : public ScreenState {
 public:
  explicit SanctionsState(std::optional<int64_t> sanctionId) : sanctionId(sanctionId) {}

  const std::optional<int64_t> sanctionId;
  std::vector<Json> active, history;
  bool loading = true;  // only before the first answer
  std::optional<std::string> error;
  bool autoOpened = false;
  // Shows a snackbar; called only while mounted.
  std::function<void(const std::string&)> message;
  // Opens the appeal form of an entry (the page's, after the next frame).
  std::function<void(const Json&)> openAppeal;

  Task<void> _load();
  // Sends the trimmed reason as it is: the server decides what is enough. True once the
  // server took it (its refusal is told through `message`).
  Task<bool> submitAppeal(Json entry, std::string reason);
  // The entry the page was opened for, in active then history.
  const Json* target() const;
};

// What a card shows besides its title, line by line, from an entry.
std::string reasonLine(const Json& entry);
// "永久" for a permanent one, else "到 <yyyy-MM-dd HH:mm>" when "until" parses, else "".
std::string endLine(const Json& entry);
// The appeal's state is shown once one was filed; the button only before and when allowed.
bool appealFiled(const Json& entry);
bool offersAppeal(const Json& entry);

}  // namespace sanctions_page
