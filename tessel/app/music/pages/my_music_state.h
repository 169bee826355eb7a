// What the user's own music view loads: four calls started together and taken all or
// nothing. GTK-free.
#pragma once

#include "app/music/models.h"
#include "runtime/task.h"

namespace music {

class MusicApi;

struct MyMusicData {
  Tracks likes;  // the first page only
  Tracks history;
  MMyPlaylists playlists;
  bool personalize = true;
};

// Fails with the first failure among the four, after all of them have ended.
Task<MyMusicData> loadMyMusic(MusicApi& api);

}  // namespace music
