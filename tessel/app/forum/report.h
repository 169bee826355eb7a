// Reporting someone's post and appealing the removal of one's own.
#pragma once

#include <string>

#include "runtime/task.h"

class PageContext;

namespace report {

Task<void> reportForumPost(PageContext ctx, std::string pid);
Task<void> appealForumPost(PageContext ctx, std::string pid);

}  // namespace report
