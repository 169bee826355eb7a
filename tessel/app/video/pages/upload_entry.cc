/*
 * Chains the sign-in prompt and the upload page, and ends without opening anything when sign-in
 * answers false.
 */
#include "app/video/pages/upload_entry.h"

#include "app/session.h"
#include "app/video/creator/upload_page.h"

namespace upload_entry {

Task<void> openUpload(PageContext ctx) {
  Task<bool> login = session::ensureLoggedIn(ctx);
  if (!co_await std::move(login)) co_return;
  Task<bool> shown = upload_page::openUploadPage(ctx, std::nullopt);
  co_await std::move(shown);
}

}  // namespace upload_entry
