// Lyrics as the player page shows them: timed lines from LRC time tags, else plain lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {
class Regex;
}

namespace music {

struct LyricLine {
  int64_t timeMs = -1;  // -1: untimed
  std::string text;
  // "[<timeMs>]<text>".
  std::string str() const;
};

struct Lyrics {
  std::string kind = "none";  // "lrc", "plain" or "none"
  std::vector<LyricLine> lines;  // "lrc": by time, equal times in document order
  bool empty() const { return lines.empty(); }
  // The line to highlight at `ms`: the last one whose time is at most `ms`; -1 before
  // the first, without lines or for untimed lyrics.
  int indexAt(int64_t ms) const;
};

}  // namespace music

namespace lyrics {

// A time tag (digits are ASCII only).
const text::Regex& _tag();
// A metadata line ("[ti:...]", "[offset:+500]").
const text::Regex& _meta();

// Never fails: a text with time tags is timed whatever `kind` says, unless it is "none".
music::Lyrics parseLyrics(std::string_view text, std::string_view kind);

}  // namespace lyrics
