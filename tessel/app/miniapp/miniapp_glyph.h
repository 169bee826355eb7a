// What stands for a mini-app where no runtime runs it: the glyph of a card without a
// picture, where its picture comes from, and its web version's address.
#pragma once

#include <optional>
#include <string>

#include "shared/models/miniapp_models.h"

namespace container {

// The card's icon when it is one ideograph (U+3400–U+9FFF, U+F900–U+FAFF,
// U+20000–U+2FA1F), white space around it dropped; else the initial of its name.
std::string miniAppGlyphOf(const models::MiniAppCard& card);

// The picture address of a card's icon: "/img/…" or "http…" (white space around it
// dropped), a path made absolute against `base`; none when the icon is a glyph.
std::optional<std::string> miniAppPictureOf(const models::MiniAppCard& card, const std::string& base);

// The web version: web origin + "/web/#/m/" + the id as one path segment; none when the
// id cannot be one (".", ".." or empty).
std::optional<std::string> miniAppWebUrl(const std::string& appId);

}  // namespace container
