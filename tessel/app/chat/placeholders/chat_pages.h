// Stand-ins for the chat management area's pages: each is a page with its title over an
// empty state, under the name the real page will have.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/kit/responsive.h"

namespace chat_placeholders {
// A page with a back arrow and `title` over an empty state saying the same.
class TitledPage : public KvPageScaffold {
 public:
  explicit TitledPage(const std::string& title);
};
}  // namespace chat_placeholders

class AddContactPage : public chat_placeholders::TitledPage {
 public:
  AddContactPage();
};

class CallsPage : public chat_placeholders::TitledPage {
 public:
  CallsPage();
};

class ChatInfoPage : public chat_placeholders::TitledPage {
 public:
  explicit ChatInfoPage(int64_t chatId);
  const int64_t chatId;
};

class ChatSearchPage : public chat_placeholders::TitledPage {
 public:
  ChatSearchPage();
};

class ChatSettingsPage : public chat_placeholders::TitledPage {
 public:
  ChatSettingsPage();
};

class ContactsPage : public chat_placeholders::TitledPage {
 public:
  ContactsPage();
};

class FoldersPage : public chat_placeholders::TitledPage {
 public:
  FoldersPage();
};

// `type` is "group" or "channel".
class NewChatPage : public chat_placeholders::TitledPage {
 public:
  NewChatPage(const std::string& type, std::vector<int64_t> memberIds);
  const std::string type;
  const std::vector<int64_t> memberIds;
};

class ScheduledPage : public chat_placeholders::TitledPage {
 public:
  explicit ScheduledPage(int64_t chatId);
  const int64_t chatId;
};

// The platform announcements: refreshes the notices, then marks them seen, as it opens.
class ServiceAccountPage : public chat_placeholders::TitledPage {
 public:
  ServiceAccountPage();
};
