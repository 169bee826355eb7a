// Becoming an artist and editing the artist: the open form the studio shows to a user
// without an artist ("开通音乐人"), and "音乐人资料" with avatar, banner, name, bio and
// genres. Both check name and bio as they are typed and again before sending.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/music/models.h"
#include "app/music/studio/studio_state.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;
class KvTextArea;

namespace music {

// A field's label, the field and the error line under it.
struct FieldBlock {
  Gtk::Box* box = nullptr;
  KvLabel* error = nullptr;
  void setError(const std::optional<std::string>& message);
};

class MusicArtistOpenForm : public Gtk::Box {
 public:
  MusicArtistOpenForm(const PageContext& ctx, std::function<Task<void>()> onOpened);
  Task<void> submit();

  KvField& name() { return *name_; }
  KvTextArea& bio() { return *bio_; }
  Gtk::CheckButton& declared() { return *declared_; }
  bool busy() const { return busy_; }
  const std::vector<std::string>& selected() const { return selected_; }
  void toggleGenre(const std::string& key);

 private:
  void drawChips();
  void drawButton();

  PageContext ctx_;
  std::function<Task<void>()> onOpened_;
  KvField* name_ = nullptr;
  KvTextArea* bio_ = nullptr;
  FieldBlock nameBlock_, bioBlock_;
  Gtk::Box* chips_ = nullptr;
  Gtk::CheckButton* declared_ = nullptr;
  Gtk::Button* submit_ = nullptr;
  std::vector<MGenre> genres_;
  std::vector<std::string> selected_;
  std::optional<std::string> nameError_, bioError_;
  bool busy_ = false;
  LifeToken life_;
};

class MusicArtistEditPage : public KvPageScaffold {
 public:
  MusicArtistEditPage(const PageContext& ctx, MArtist artist);
  Task<void> pickImage(bool avatar);
  Task<void> save();

  KvField& name() { return *name_; }
  KvTextArea& bio() { return *bio_; }
  bool busy() const { return uploads_.busy() || saving_; }
  const std::string& avatar() const { return avatar_; }
  const std::string& cover() const { return cover_; }
  void toggleGenre(const std::string& key);
  // The letter the avatar's placeholder shows.
  std::string avatarName() const;

 private:
  MusicArtistEditPage(const PageContext& ctx, MArtist artist, Gtk::Box* body, Gtk::Button* save);
  void drawAvatar();
  void drawBanner();
  void drawChips();
  void drawBusy();

  PageContext ctx_;
  MArtist artist_;
  Gtk::Box& body_;
  Gtk::Button& save_;
  KvField* name_ = nullptr;
  KvTextArea* bio_ = nullptr;
  FieldBlock nameBlock_, bioBlock_;
  Gtk::Box* avatarSlot_ = nullptr;
  Gtk::Button* banner_ = nullptr;
  Gtk::Box* chips_ = nullptr;
  std::vector<std::string> genreKeys_;
  std::string avatar_, cover_;
  std::vector<MGenre> genres_;
  BusyCount uploads_;
  bool saving_ = false;
  std::string shownAvatarName_, shownAvatar_;
  LifeToken life_;
};

// Opens "音乐人资料" for `artist`; ends when the page goes.
Task<void> openArtistEditor(const PageContext& ctx, MArtist artist);

}  // namespace music
