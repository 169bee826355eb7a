// What the 我的 tab's section cards hold: one card per visible business channel with its
// entries, then the signed-in user's own video, music and forum cards. The view turns
// each entry's kind into its tap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/start/channels.h"

class ProfileState;

namespace profile_sections {

enum class Entry { orders, coupons, vouchers, addresses, favorites, foodSafety, invoice, myVideo, myMusic, myForum };

struct EntryDef {
  Entry kind;
  std::string icon;
  std::string title;
  std::string subtitle;
  int64_t badge = 0;
  bool amber = false;  // the badge in the palette's amber
};

struct SectionDef {
  std::string title;
  std::string glyph;
  std::string key;  // the channel id: the card's colour
  std::vector<EntryDef> entries;
  bool browses = false;  // the browse action opens the channel on the feed
  std::string browseLabel;
};

// The channel's entries in order; none for a channel without a section.
std::vector<EntryDef> channelEntries(const KvChannel& channel, const ProfileState& s);
// "去点外卖", ...; empty for a channel without one.
std::string browseLabel(const std::string& channelKey);
// The cards for these channels (ChannelConfig::visible() in the tab), then the personal ones.
std::vector<SectionDef> sections(const std::vector<KvChannel>& visible, const ProfileState& s);

// How many entries a card shows, and whether it offers "查看更多".
inline constexpr size_t kCardEntries = 4;
inline size_t shownOnCard(size_t n) { return n < kCardEntries ? n : kCardEntries; }
inline bool cardHasMore(size_t n) { return n > kCardEntries; }

}  // namespace profile_sections
