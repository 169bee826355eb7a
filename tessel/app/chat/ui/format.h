// The short Chinese labels of the chat screens: day separators, list times, clock
// times, durations, sizes, badge counts, the big-emoji rule, spoiler masking, the
// one-line preview of a message, call labels and service sentences. Pure; dates are
// read in local time against kv_clock::now().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chat/models.h"
#include "shared/common/day_labels.h"

namespace format {

using chat::Json;

std::string duration(int64_t ms);
std::string fileSize(int64_t bytes);
std::string badgeText(int64_t n);
bool isBigEmoji(std::string_view text);
// Spoiler units become "▒" (one per character); spaces and line feeds stay.
std::string maskSpoilers(const std::string& text, const std::vector<chat::MsgEntity>& entities);
std::string previewOf(const chat::ChatMessage& m);
std::string callLabel(const chat::Boxed<Json>& call, std::optional<bool> mine = std::nullopt);
std::string serviceText(const chat::ChatMessage& m, const std::string& actor, bool isChannel, int64_t myId);

// The label of a message kind ("photo" → "图片"), empty for kinds without one.
std::string kindLabel(std::string_view kind);

}  // namespace format
