/*
 * Builds placeholder pages by handing a title to one shared base, which shows it in both the bar
 * and the body. Pages opened with arguments keep them as constants, and the announcements page
 * also starts a task.
 */
#include "app/chat/placeholders/chat_pages.h"

#include "app/chat/placeholders/pickers.h"
#include "app/placeholder_page.h"
#include "shared/start/start_page.h"

namespace chat_placeholders {

namespace {
KvPageOpts withBar(const std::string& title) {
  KvPageOpts o;
  o.appBar = start_page::appBar(title);
  return o;
}

Task<void> openNotices() {
  // Either hook may be empty. Marking waits until the refresh has finished, and a refresh that
  // throws leaves the notices unmarked.
  if (hooks().refreshNotices) {
    auto refresh = hooks().refreshNotices();
    co_await refresh;
  }
  if (hooks().markNoticesSeen) hooks().markNoticesSeen();
}
}  // namespace

TitledPage::TitledPage(const std::string& title) : KvPageScaffold(*placeholder_page::tab(title), withBar(title)) {
  get_style_context()->add_class("kv-placeholder-page");
  show_all();
}

}  // namespace chat_placeholders

AddContactPage::AddContactPage() : TitledPage("添加联系人") {}
CallsPage::CallsPage() : TitledPage("通话记录") {}
ChatInfoPage::ChatInfoPage(int64_t id) : TitledPage("聊天信息"), chatId(id) {}
ChatSearchPage::ChatSearchPage() : TitledPage("搜索") {}
ChatSettingsPage::ChatSettingsPage() : TitledPage(chat_settings_page::chatSettingsTitle()) {}
ContactsPage::ContactsPage() : TitledPage("联系人") {}
FoldersPage::FoldersPage() : TitledPage("聊天分组") {}
// Any type other than "channel" gets the group title.
NewChatPage::NewChatPage(const std::string& t, std::vector<int64_t> members)
    : TitledPage(t == "channel" ? "新建频道" : "新建群聊"), type(t), memberIds(std::move(members)) {}
ScheduledPage::ScheduledPage(int64_t id) : TitledPage("定时消息"), chatId(id) {}
// Detached, so the constructor does not wait; the task uses the hooks and nothing of the page.
ServiceAccountPage::ServiceAccountPage() : TitledPage("平台公告") { detach(chat_placeholders::openNotices()); }
