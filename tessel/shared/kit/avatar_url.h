// Where chat pictures load from; no toolkit types, so an area install can set it.
#pragma once

#include <functional>
#include <string>

namespace avatar {
// Turns a server path into an address; the chat install sets it to the root client's.
extern std::function<std::string(const std::string&)> rootResolve;
// The address a photo loads from: server paths through rootResolve, "http…" unchanged.
std::string photoUrl(const std::string& photo);
}  // namespace avatar
