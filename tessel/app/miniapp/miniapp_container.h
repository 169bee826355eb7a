// The one way any screen opens a mini-app. This desktop carries no runtime for them: the
// user is told so and offered the web version in the browser.
#pragma once

#include <optional>
#include <string>

#include "shared/models/miniapp_models.h"

class PageContext;

namespace container {

inline constexpr const char* kNoRuntimeText = "这个平台还不能打开小程序,请用手机 App 或网页版";

// Shows the persistent snackbar with "用网页版打开" on the window's overlay, so it stays
// after the caller's page has gone; completes at once. The card, start parameter and
// trial flag are what a runtime would need; none runs here.
void openMiniApp(const PageContext& ctx, const std::string& appId, const std::optional<models::MiniAppCard>& card = {},
                 const std::optional<std::string>& startParam = {}, bool trial = false);

}  // namespace container
