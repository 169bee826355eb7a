// One message of every kind the chat rows draw, as the server sends them: texts with
// every entity (nested, overlapping, spoilers, astral emoji, commands after Chinese
// text), big emoji, sticker, dice, video note, photos, an album captioned on its second
// message, voice, file, location, contact, card, poll, calls both ways, forwards,
// replies (one to a deleted message), reactions, views, edited, silent, signature, an
// inline keyboard, every service action, and own messages sending, failed, sent and
// read. Tests read them; the seed puts them in a group, a private chat and a channel.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace chat_fixtures {

// Who sends a fixture: the user, or one of two other members.
enum class From { me, ann, bob };

struct Fixture {
  std::string name;
  From from = From::ann;
  nlohmann::json fields;          // the stored message less chat_id, seq, sender and created_at
  std::string local = "sent";     // "sending" or "failed": an unsent echo, never on the server
};

const std::vector<Fixture>& all();
const Fixture& byName(const std::string& name);

// The user ids of the test sets and their names.
inline constexpr int64_t kMe = 1, kAnn = 2, kBob = 3;
const char* nameOf(From from);

}  // namespace chat_fixtures
