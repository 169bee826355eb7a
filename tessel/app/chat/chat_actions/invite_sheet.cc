/*
 * Turns an invite preview reply into finished texts and flags, so that the sheet can be drawn
 * without knowing the kind of chat.
 */
#include "app/chat/chat_actions/invite_sheet.h"

namespace links {

namespace lenient = chat::lenient;

InviteSheet inviteSheetOf(const chat::lenient::Json& preview) {
  const auto& chat = lenient::at(preview, "chat");
  InviteSheet s;
  s.chatId = lenient::_int(lenient::at(chat, "id"));
  s.title = lenient::_str(lenient::at(chat, "title"));
  s.photo = lenient::_str(lenient::at(chat, "photo"));
  s.about = lenient::_str(lenient::at(chat, "about"));
  s.isMember = lenient::flag(lenient::at(preview, "is_member"));
  const bool channel = lenient::_str(lenient::at(chat, "type")) == "channel";
  const bool approval = lenient::flag(lenient::at(preview, "requires_approval"));
  s.members = std::to_string(lenient::_int(lenient::at(chat, "member_count"))) + (channel ? " 位订阅者" : " 位成员");
  if (approval) s.approvalNote = "管理员同意之后才能进";
  // Approval is tested first, so a channel that needs it offers the request to join and not the
  // subscription.
  s.button = approval ? "申请加入" : channel ? "订阅" : "加入";
  return s;
}

}  // namespace links
