// The video tab's way into the upload page.
#pragma once

#include "runtime/task.h"
#include "shared/kit/page_context.h"

namespace upload_entry {
// Asks for sign-in, then pushes the upload page for a new upload and waits for it to close.
Task<void> openUpload(PageContext ctx);
}  // namespace upload_entry
