// The callback bundles from the conversation screen's parts back to the screen: rows and
// bubbles (BubbleActions), the rich text inside them (TextTapHandlers) and the composer
// (ComposerActions). Built whole by the screen and never changed; the parts only call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "app/chat/outbox.h"
#include "runtime/task.h"

namespace chat {

// Each member may be empty: the rich text makes spans tappable only for a set member.
struct TextTapHandlers {
  std::function<void(const std::string& url)> url{};
  std::function<void(const std::string& username)> mention{};
  std::function<void(int64_t userId)> textMention{};
  std::function<void(const std::string& hashtag)> hashtag{};
  std::function<void(const std::string& command)> botCommand{};
};

using Album = std::vector<MessagePtr>;

struct BubbleActions {
  std::function<void(MessagePtr)> longPress{};
  std::function<void(int64_t seq)> jumpTo{};
  std::function<void(MessagePtr, const std::string& emoji)> react{};
  std::function<void(MessagePtr)> retryMenu{};
  std::function<void(MessagePtr, const Album&)> openMedia{};
  std::function<void(int64_t userId)> openUser{};
  std::function<void(const Json& location)> openLocation{};
  std::function<void(MessagePtr, const MediaInfo&)> openFile{};
  std::function<Task<void>(MessagePtr, std::vector<int64_t> options)> vote{};
  std::function<void(MessagePtr)> closePoll{};
  std::function<void(MessagePtr)> pollVoters{};
  std::function<void(MessagePtr)> reply{};
  std::function<void(MessagePtr)> toggleSelect{};
  std::function<Task<void>(MessagePtr, Json button)> onMarkup{};
  std::function<void(MessagePtr)> call{};
  TextTapHandlers textTaps{};
};

struct ComposerActions {
  std::function<Task<void>(std::string text, std::vector<MsgEntity> entities, bool silent)> sendText{};
  std::function<Task<void>(std::vector<LocalAttachment>, std::string caption, std::vector<MsgEntity>)> sendAttachments{};
  std::function<Task<void>(LocalAttachment voice)> sendVoice{};
  // False when the edit failed (and was reported): the composer gives its text back.
  std::function<Task<bool>(MessagePtr, std::string text, std::vector<MsgEntity>)> edit{};
  std::function<Task<void>()> sendLocation{};
  std::function<Task<void>()> sendContact{};
  std::function<Task<void>()> sendPoll{};
  std::function<Task<void>(std::string emoji)> sendDice{};
  // False when the server refused it (and it was reported): the field keeps its text.
  std::function<Task<bool>(std::string text, std::vector<MsgEntity>)> schedule{};
  std::function<Task<void>(StickerItem)> sendSticker{};
};

}  // namespace chat
