// The one report flow of videos and comments: a reason from the fixed table (video reasons
// only for videos), a written note for "other", then the server's verdict as a snackbar.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "app/video/api.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"

namespace report {

struct Reason {
  std::string code, text;
};
// The reasons offered for a target type ("video" gets all sixteen, anything else ten).
std::vector<Reason> reasonsFor(const std::string& targetType);
// What the snackbar says after a report with this reply status.
std::string doneText(const std::string& status);
// The note as the dialog hands it over: blanks at both ends removed.
std::string trimNote(const std::string& text);

// The flow from `context`; callers have asked for sign-in first.
Task<void> reportTarget(PageContext ctx, Gtk::Widget& context, video::VideoApi api, std::string targetType,
                        std::optional<int64_t> targetId = std::nullopt, std::optional<std::string> vid = std::nullopt);

}  // namespace report
