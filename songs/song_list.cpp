#include "songs/song_list.hpp"

#include <algorithm>
#include <cmath>

namespace tf {

namespace {
constexpr const char* kSection = "song_list";
}  // namespace

std::string lower_text(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool song_matches(std::string_view title, std::string_view artist, std::string_view query) {
  for (size_t i = 0; i < query.size();) {
    const size_t j = std::min(query.find(' ', i), query.size());
    const std::string_view word = query.substr(i, j - i);
    if (!word.empty() && title.find(word) == std::string_view::npos &&
        artist.find(word) == std::string_view::npos)
      return false;
    i = j + 1;
  }
  return true;
}

void SongList::keys(const SongLibrary& songs) {
  if (keyed_ == songs.generation()) return;
  keyed_ = songs.generation();
  title_.clear();
  artist_.clear();
  title_.reserve(songs.songs().size());
  artist_.reserve(songs.songs().size());
  for (const SongInfo& s : songs.songs()) {
    title_.push_back(lower_text(s.name));
    artist_.push_back(lower_text(s.artist));
  }
}

std::vector<int> SongList::ordered(const SongLibrary& songs, std::string_view query) const {
  const std::string q = lower_text(query);
  const auto& all = songs.songs();
  std::vector<int> out;
  out.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    if (q.empty() || song_matches(title_[i], artist_[i], q)) out.push_back(static_cast<int>(i));
  }
  // The library is in title order: ties of the other orders keep it.
  const auto by = [&](auto&& key) {
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return key(a) < key(b); });
  };
  switch (sort_) {
    case SongSort::kTitle:
      break;
    case SongSort::kArtist:
      by([&](int i) -> const std::string& { return artist_[static_cast<size_t>(i)]; });
      break;
    case SongSort::kLength:
      by([&](int i) { return all[static_cast<size_t>(i)].length_s; });
      break;
    case SongSort::kDifficulty:
      // The part each plays at this difficulty; songs that cannot play last.
      by([&](int i) {
        const SongInfo& s = all[static_cast<size_t>(i)];
        const auto d = s.playable ? s.pick(difficulty_) : std::nullopt;
        return d ? s.nps[static_cast<size_t>(*d)] : HUGE_VAL;
      });
      break;
  }
  return out;
}

void SongList::refresh(const SongLibrary& songs) {
  keys(songs);
  view_ = ordered(songs, query_);
}

int SongList::pages() const {
  return static_cast<int>((view_.size() + kSongsPerImportPage - 1) / kSongsPerImportPage);
}

int SongList::page() const {
  return std::clamp(page_, 0, std::max(0, pages() - 1));
}

int SongList::song_at(int row) const {
  const size_t at = static_cast<size_t>(page() * kSongsPerImportPage + row);
  return row >= 0 && row < kSongsPerImportPage && at < view_.size() ? view_[at] : -1;
}

void SongList::set_sort(SongSort s) {
  sort_ = s;
}

void SongList::set_difficulty(Difficulty d) {
  difficulty_ = d;
}

void SongList::set_query(std::string q) {
  if (q.size() > kMaxQuery) q.resize(kMaxQuery);
  if (q != query_) page_ = 0;
  query_ = std::move(q);
}

void SongList::load(IniStore& ini) {
  loaded_ = true;
  ini.open(kSongListFile);
  const double sort = ini.read_real(kSection, "sort", 0);
  const double difficulty = ini.read_real(kSection, "difficulty", 0);
  const double page = ini.read_real(kSection, "page", 0);
  ini.close();
  // Values from the file only where they name a choice there is.
  const auto whole = [](double v, double hi) {
    return std::isfinite(v) && v >= 0 && v <= hi ? static_cast<int>(v) : 0;
  };
  sort_ = static_cast<SongSort>(whole(sort, kSongSorts - 1));
  difficulty_ = static_cast<Difficulty>(whole(difficulty, kDifficulties - 1));
  page_ = whole(page, static_cast<double>(kMaxSongs));
  stored_ = {sort, difficulty, page};
}

void SongList::save(IniStore& ini, const SongLibrary& songs) {
  // The page of the whole list that holds the first song shown.
  int page = this->page();
  if (!query_.empty() && song_at(0) >= 0) {
    const std::vector<int> all = ordered(songs, "");
    const auto at = std::find(all.begin(), all.end(), song_at(0));
    page = static_cast<int>(at - all.begin()) / kSongsPerImportPage;
  }
  const std::array<double, 3> now = {static_cast<double>(sort_), static_cast<double>(difficulty_),
                                     static_cast<double>(page)};
  if (now == stored_) return;
  stored_ = now;
  ini.open(kSongListFile);
  ini.write_real(kSection, "sort", now[0]);
  ini.write_real(kSection, "difficulty", now[1]);
  ini.write_real(kSection, "page", now[2]);
  ini.close();
}

}  // namespace tf
