// One record per post id for everything the run shows: a post read again (the post page
// opened from a timeline, a list refreshed) lands in the record already on screen, and a
// change made from any tile tells every tile of that post to draw it again. Records are
// held weakly: a post nobody shows any more is forgotten. GTK-free.
#pragma once

#include <sigc++/sigc++.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "app/forum/models.h"

namespace forum {

class FPostStore {
 public:
  // The record shown for `fresh`'s id, now holding `fresh`'s data; else `fresh` itself,
  // kept for the next read of that id.
  FPostPtr intern(FPostPtr fresh);
  // A record changed in place: every holder draws `pid` again.
  void touch(const std::string& pid) { changed.emit(pid); }
  sigc::signal<void(const std::string&)> changed;

 private:
  void sweep();
  std::unordered_map<std::string, std::weak_ptr<FPost>> posts_;
  size_t sweepAt_ = 64;
};

// The posts of each reply, through the store.
void internPosts(FPostStore& store, VPage<FTimelineItem>& page);
void internPosts(FPostStore& store, VPage<FPostPtr>& page);
void internPosts(FPostStore& store, FProfile& profile);
void internPosts(FPostStore& store, FPostPtr& post);

}  // namespace forum
