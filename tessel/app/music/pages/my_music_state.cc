/*
 * Gathers the four answers of the user's music view into one record, or fails as a whole.
 */
#include "app/music/pages/my_music_state.h"

#include <exception>

#include "app/music/api.h"

namespace music {

Task<MyMusicData> loadMyMusic(MusicApi& api) {
  Task<VPage<TrackRef>> likes = api.myLikes();
  Task<Tracks> history = api.history();
  Task<MMyPlaylists> lists = api.myPlaylists();
  Task<bool> personalize = api.personalize();
  MyMusicData out;
  std::exception_ptr failed;
  // Keeps the first failure in waiting order, not in time: if history and playlists both fail,
  // history's is rethrown, even if playlists failed sooner.
  const auto keep = [&failed] {
    if (!failed) failed = std::current_exception();
  };
  try {
    out.likes = (co_await std::move(likes)).items;
  } catch (...) {
    keep();
  }
  try {
    out.history = co_await std::move(history);
  } catch (...) {
    keep();
  }
  try {
    out.playlists = co_await std::move(lists);
  } catch (...) {
    keep();
  }
  try {
    out.personalize = co_await std::move(personalize);
  } catch (...) {
    keep();
  }
  if (failed) std::rethrow_exception(failed);
  co_return out;
}

}  // namespace music
