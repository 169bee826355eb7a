// The one dialog in which a user writes why a platform decision should be reviewed (a
// passed queue ticket, a hidden review, a cancellation split, a risk flag).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/task.h"

class PageContext;

namespace appeal_prompt {

inline constexpr size_t kMinLength = 5;
inline constexpr size_t kMaxLength = 500;

// The reason without surrounding white space when it has at least five characters.
std::optional<std::string> acceptedReason(std::string_view text);

// Opens the dialog on the page's overlay: the reason, or none when the user backed out,
// closed it outside, or wrote too little (then a 4 s snackbar says so).
Task<std::optional<std::string>> askAppealReason(const PageContext& ctx, std::string hint, std::string body,
                                                 std::string title);

}  // namespace appeal_prompt
