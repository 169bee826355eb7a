/*
 * Holds the emoji tables and keeps the list of recently picked ones. The tables are plain string
 * literals that categories() splits into cells on its first call and then hands out by reference.
 * The recent list has no state here: a caller loads it, passes it through pushRecent() for each
 * pick and saves the result.
 */
#include "app/chat/ui/emoji.h"

#include <glib.h>

#include "runtime/prefs.h"
#include "runtime/text.h"

namespace emoji {

namespace {

struct Source {
  const char* title;
  const char* icon;
  const char* text;
};

// Joined sequences (🐻‍❄️, 👁️‍🗨️) keep their zero-width joiner: one cell each.
constexpr Source kSources[] = {
  {"笑脸", "sentiment_satisfied",
   "😀😃😄😁😆😅😂🤣🥲☺️😊😇🙂🙃😉😌😍🥰😘😗😙😚😋😛😝😜🤪🤨🧐🤓😎🥸🤩🥳😏😒😞😔😟😕🙁☹️😣😖😫😩🥺😢😭😤😠😡🤬🤯😳🥵🥶😱😨😰😥😓🤗🤔🤭🤫🤥😶😐😑😬🙄😯😦😧😮😲🥱😴🤤😪😵🤐🥴🤢🤮🤧😷🤒🤕🤑🤠😈👿👹👺🤡💩👻💀☠️👽👾🤖🎃😺😸😹😻😼😽🙀😿😾"},
  {"手势", "back_hand",
   "👋🤚🖐️✋🖖👌🤌🤏✌️🤞🫰🤟🤘🤙👈👉👆🖕👇☝️👍👎✊👊🤛🤜👏🙌🫶👐🤲🤝🙏✍️💅🤳💪🦾🦵🦶👂🦻👃🧠🫀🫁🦷🦴👀👁️👅👄💋🩸"},
  {"心情", "favorite_border",
   "❤️🧡💛💚💙💜🖤🤍🤎💔❣️💕💞💓💗💖💘💝💟☮️✝️☯️🕉️✡️🔯☪️☸️💯💢💥💫💦💨🕳️💬👁️‍🗨️🗨️🗯️💭💤🎉🎊🎈🎁🏆🥇🥈🥉🏅🎖️"},
  {"动物", "pets",
   "🐶🐱🐭🐹🐰🦊🐻🐼🐻‍❄️🐨🐯🦁🐮🐷🐽🐸🐵🙈🙉🙊🐒🐔🐧🐦🐤🐣🐥🦆🦅🦉🦇🐺🐗🐴🦄🐝🪱🐛🦋🐌🐞🐜🪰🪲🪳🦟🦗🕷️🦂🐢🐍🦎🦖🦕🐙🦑🦐🦞🦀🐡🐠🐟🐬🐳🐋🦈🐊🐅🐆🦓🦍🦧🐘🦛🦏🐪🐫🦒🦘🐃🐂🐄🐎🐖🐏🐑🦙🐐🦌🐕🐩🦮🐈🐓🦃🦚🦜🦢🦩🕊️🐇🦝🦨🦡🦫🦦🦥🐁🐀🐿️🦔🌸🌹🌺🌻🌼🌷🌱🌲🌳🌴🌵🍀🍁🍂🍃"},
  {"美食", "ramen_dining",
   "🍏🍎🍐🍊🍋🍌🍉🍇🍓🫐🍈🍒🍑🥭🍍🥥🥝🍅🍆🥑🥦🥬🥒🌶️🫑🌽🥕🧄🧅🥔🍠🥐🥯🍞🥖🥨🧀🥚🍳🧈🥞🧇🥓🥩🍗🍖🌭🍔🍟🍕🥪🥙🧆🌮🌯🥗🥘🍝🍜🍲🍛🍣🍱🥟🦪🍤🍙🍚🍘🍥🥠🥮🍢🍡🍧🍨🍦🥧🧁🍰🎂🍮🍭🍬🍫🍿🍩🍪🌰🥜🍯🥛🍼☕🍵🧃🥤🧋🍶🍺🍻🥂🍷🥃🍸🍹🧉🍾🧊🥢🍽️🍴🥄"},
  {"出行", "directions_car",
   "🚗🚕🚙🚌🚎🏎️🚓🚑🚒🚐🛻🚚🚛🚜🛵🏍️🛺🚲🛴🚏🛣️🛤️⛽🚨🚥🚦🛑🚧⚓⛵🛶🚤🛳️⛴️🚢✈️🛩️🛫🛬🪂💺🚁🚟🚠🚡🛰️🚀🛸🏠🏡🏘️🏚️🏗️🏭🏢🏬🏣🏤🏥🏦🏨🏪🏫🏩💒🏛️⛪🕌🕍🛕🕋⛩️🗾🎑🏞️🌅🌄🌠🎇🎆🌇🌆🏙️🌃🌌🌉🌁⌚📱💻⌨️🖥️🖨️🖱️💽💾💿📷📸📹🎥📞☎️📺📻⏰⏳💡🔦🕯️💸💵💴💶💷💰💳🧾✉️📦📫📝✏️📌📍📎✂️🔒🔑🔨🧰🧲💊💉🩹🧸🛒"},
};

}  // namespace

const std::vector<Category>& categories() {
  static const std::vector<Category> all = [] {
    std::vector<Category> out;
    for (const Source& src : kSources) out.push_back({src.title, src.icon, text::splitClusters(src.text)});
    return out;
  }();
  return all;
}

// Builds a new list and leaves `recent` alone: a, b, c with b picked gives b, a, c. The pick
// counts towards the cap, so a new emoji on a full list of 32 pushes out the last one.
std::vector<std::string> pushRecent(const std::vector<std::string>& recent, const std::string& picked) {
  std::vector<std::string> out{picked};
  for (const std::string& e : recent)
    if (e != picked && out.size() < kRecentCap) out.push_back(e);
  return out;
}

std::vector<std::string> loadRecent() { return prefs::instance().getStringList(kRecentKey).value_or(std::vector<std::string>{}); }

void saveRecent(const std::vector<std::string>& recent) {
  // A failed save only leaves a debug message; the caller's list in memory still holds.
  if (!prefs::instance().setStringList(kRecentKey, recent)) g_debug("emoji: recent list not saved");
}

}  // namespace emoji
