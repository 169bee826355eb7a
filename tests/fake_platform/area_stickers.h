// The fake platform's sticker sets and the sounds of voice clips. Sets are created by
// users (owner-only changes) or official (installed for everyone); a set holds at most
// 120 stickers, each made from a picture its owner uploaded with purpose "sticker".
// Hooks: failing set lists and refused additions.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_stickers {

inline constexpr size_t kSetLimit = 120;

struct Set {
  int64_t id = 0;
  std::string title;
  int64_t owner = 0;  // 0 for an official set
  std::vector<nlohmann::json> stickers;
  std::set<int64_t> installedBy;
};

struct Model {
  std::map<int64_t, Set> sets;
  std::map<int64_t, std::string> pictures;  // media id → picture bytes of seeded stickers
  // Hook: the next this many set lists fail with 500.
  int failSetLists = 0;
  // Hook: additions with these numbers (1 = the first addition of the run) are refused.
  std::set<int> refuseAdds;
  int adds = 0;
};

// A sent sticker message as the server keeps it: the sticker's set and emoji, and its
// picture (signed for `me`) as the message's media. Unknown stickers stay as sent.
void stickerMessage(fake::FakePlatform& p, const fake::User& me, nlohmann::json& body);
// A set of `count` generated stickers; returns its id.
int64_t addSet(fake::FakePlatform& p, int64_t owner, const std::string& title, int count);
// A transparent PNG of a round face in the colour of `hue` (0..360).
std::string stickerPng(int size, int hue);
// A WAV of a soft tone lasting `ms` (16 kHz mono).
std::string voiceTone(int64_t ms);
// True for the bytes of a PNG, JPEG, GIF or WebP picture.
bool isPicture(const std::string& bytes);

}  // namespace area_stickers
