// The sheets every music list shares: a track's "more" menu and the report sheet for
// tracks, playlists, releases, artists and comments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/music/models.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"

namespace Gtk {
class Widget;
}
namespace music {
class MusicPlayer;
}

namespace common {

// The menu's action keys in order, by what the track has: "next", "playlist", "release"
// (with a release id), "artist" (with an artist id), "share", "report".
std::vector<std::string> trackMenuActions(const music::MTrack& track);

// The menu sheet over `context`; the chosen action runs while `context` is shown.
Task<void> showTrackMenu(PageContext ctx, Gtk::Widget& context, music::MusicPlayer& player, music::TrackRef track);

// The reason codes in the sheet's order.
extern const std::vector<std::pair<std::string, std::string>> kReportReasons;
// What a report sends as (note, contact) for a prompt's text; the infringement complaint
// ("M301") gives its text as both, any other reason the note alone.
std::pair<std::string, std::string> reportBody(const std::string& code, const std::string& text);
// A refusal of the prompt's text: an infringement complaint needs 6 characters.
std::optional<std::string> reportCheck(const std::string& code, const std::string& text);

// Reason, then a note, then the report; its outcome a toast while `context` is shown.
Task<void> reportSheet(Gtk::Widget& context, std::string targetId, std::string targetType);

}  // namespace common
