// Label images of imported songs at thumbnail size. A label is decoded and scaled down once, kept
// as a small file in the cache folder (labels/<song id>.thumb, with the label's size and time so
// that a changed label is made anew) and, for the songs shown lately, as a texture: at most
// kTexturesKept of them, the least recently drawn one freed first, so memory stays the same
// however many songs are paged through.
//
// A thumbnail file is untrusted like every file on the device: one that does not read whole, or
// whose size or checksum does not match, is made again from the label.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <unordered_set>

#include "platform/renderer.hpp"
#include "songs/library.hpp"

namespace tf {

class LabelCache {
 public:
  // Pixels at most: twice the units a label takes on the song-select pages (120 x 72), enough for
  // a phone's display.
  static constexpr int kThumbW = 240, kThumbH = 144;
  static constexpr size_t kTexturesKept = 24;

  // The renderer to draw with and the cache folder (empty: thumbnails are not kept on disk);
  // written() is called after a thumbnail file is written.
  void attach(Renderer& renderer, std::filesystem::path cache_dir,
              std::function<void()> written = {});

  struct Image {
    std::string name;  // empty: no label to draw, draw the song's cover
    int w = 0, h = 0;  // its pixels
  };
  // The image to draw a song's label with, made ready when it is not among the textures kept.
  Image image(const SongInfo& song);

  // Removes the thumbnail files of songs the library no longer has (once a run is enough).
  void prune(const SongLibrary& songs);

  bool attached() const { return renderer_ != nullptr; }
  size_t textures() const { return kept_.size(); }
  // Thumbnails decoded from their labels so far (not read from the cache folder).
  size_t decoded() const { return decoded_; }

  // A thumbnail file's bytes, and the pixels back from them; false when they do not belong to a
  // label of that size and time or are damaged.
  static std::string encode(const Pixels& p, uint64_t label_size, int64_t label_mtime_ns);
  static bool decode(std::string_view bytes, uint64_t label_size, int64_t label_mtime_ns,
                     Pixels& out);

 private:
  struct Kept {
    std::string id;
    Image image;
  };
  bool load(const SongInfo& song, Image& out);

  Renderer* renderer_ = nullptr;
  std::filesystem::path dir_;
  std::function<void()> written_;
  std::list<Kept> kept_;                    // most recently drawn first
  std::unordered_set<std::string> failed_;  // songs whose label cannot be drawn, said once
  size_t decoded_ = 0;
};

}  // namespace tf
