// The shop of a video, without GTK: its commission as the card prints it, and the viewer's
// position for the distance, looked up at most once every five minutes.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "app/video/models.h"
#include "runtime/task.h"

namespace shop_card {

// "5" for 0.05, "3.5" for 0.035: the percentage rounded to one decimal, whole ones bare.
std::string ratePct(double rate);
// The shop map's "commission_rate", when it is a number.
std::optional<double> shopRate(const video::Json& shop);
// The shop map's position, when both "lat" and "lng" are numbers.
std::optional<std::pair<double, double>> shopPlace(const video::Json& shop);
// The merchant id ("id"; 0 when absent or not an integer): 0 cannot be opened.
int64_t shopId(const video::Json& shop);

// The viewer's position (GCJ-02), from a 300-second cache or the platform: without a
// granted permission, a fix within 5 s, or on any error, none (the cache stays).
Task<std::optional<std::pair<double, double>>> knownLocation();
// Forgets the cached position.
void forgetLocationForTests();

}  // namespace shop_card
