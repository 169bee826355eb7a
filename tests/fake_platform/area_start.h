// The fake platform's start-up statics: the operational splash (/splash?app=user) with
// its pictures, the desktop release manifest (/appdist/versions.json) and the mobile
// latest-release record (/app/latest?app=user).
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "fake_platform.h"

namespace area_start {

using json = nlohmann::json;

struct Model {
  json splash;                                 // the splash configuration; null: none
  std::map<std::string, std::string> pictures;  // name → bytes, served at /splash/img/<name>
  json versions = json::object();              // the release manifest
  json latest;                                 // the mobile record; null: 404
};

// A PNG of `width` × `height`: an evening sky over a street of lit windows (splash art).
std::string eveningPicture(int width, int height);
// A PNG of rows of RGB (or RGBA) bytes, top to bottom.
std::string pngOf(int width, int height, const std::string& pixels, bool alpha);
// What `draw(args...)` makes, drawn once per program and kept: the seeds' pictures are the
// same for every test, and drawing them pixel by pixel is slow under the sanitizers. One
// store per `draw` type (a lambda each), keyed by the arguments.
template <class Draw, class... A>
std::string drawnOnce(Draw draw, A... args) {
  static std::map<std::tuple<A...>, std::string> drawn;
  auto [it, fresh] = drawn.try_emplace(std::tuple<A...>(args...));
  if (fresh) it->second = draw(args...);
  return it->second;
}
// The fully saturated colour of a hue in degrees [0, 360), each channel 0..1.
struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb hueRgb(double degrees);

}  // namespace area_start
