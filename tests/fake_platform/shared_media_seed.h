// A chat of many media messages across the search kinds (photos, videos and GIFs; files;
// links; voice), with the link cases a link list must get right. The demo user's copy is
// seeded for `make run`; tests make their own of any size.
#pragma once

#include <cstdint>
#include <string>

#include "fake_platform.h"

namespace shared_media_seed {

// `count` messages in `chat` from `a` and `b` by turns, oldest first: photos (every tenth a
// video, every fifteenth a GIF), files, links and voice clips by turns; the first link
// messages are the special cases (a text link and a plain address; an "httpx:" text
// link; an astral emoji before an address). Media ids start at `firstMediaId`.
// A PNG of this size: a diagonal gradient in a hue (degrees), so pictures differ.
std::string picture(int w, int h, int hue);

void fill(fake::FakePlatform& p, int64_t chat, int64_t a, int64_t b, int count, int64_t firstMediaId = 8001);

}  // namespace shared_media_seed
