// The pages and pickers of group and channel administration: administrators and their
// rights, the chat's permissions, invite links, join requests, the banned, editing the
// chat, the multi-select people picker and the restriction dialog.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/pages/admin/chat_admin_rules.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"

namespace chat_admin {

// Each pushes its page for the chat on the context's navigator.
void openAdmins(const PageContext& ctx, int64_t chatId);
void openPermissions(const PageContext& ctx, int64_t chatId);
void openInviteLinks(const PageContext& ctx, int64_t chatId);
void openJoinRequests(const PageContext& ctx, int64_t chatId);
void openBanned(const PageContext& ctx, int64_t chatId);
void openEditChat(const PageContext& ctx, int64_t chatId);

// The rights editor of one member: the choice on "保存", none on back.
Task<std::optional<RightsChoice>> editRights(PageContext ctx, chat::ChatPtr chat, chat::ChatMember entry);
// The restriction dialog: the choice on "限制", none when cancelled or dismissed.
Task<std::optional<Restriction>> pickRestriction(PageContext ctx, Gtk::Widget& context);
// People from the contacts and private chats: the chosen ids in selection order, none on back.
Task<std::optional<std::vector<int64_t>>> pickContactsMulti(PageContext ctx, std::string title, std::vector<int64_t> leaveOut);

}  // namespace chat_admin
