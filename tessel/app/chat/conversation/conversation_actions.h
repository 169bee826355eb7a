// Hands the conversation's message actions (long press, selection, delete, forward,
// reactions, retry, bot buttons and links) to the message actions of the chat area.
#pragma once

#include <memory>

namespace chat {

class ChatPage;

// Fills the page state's hooks; the result lives as long as the page.
std::shared_ptr<void> attachMessageActions(ChatPage& page);

}  // namespace chat
