/*
 * Writes a play into the replays folder under up to two names: the next running number, where
 * older plays are removed beyond kKeptPlays, and its song's best file, when there is none or this
 * play beats it. keep_replay() encodes the play one time, lists the folder once and decides both
 * files from that listing; a failure of the first write does not stop the second. better_play()
 * does the ranking, and play_number() turns a file name back into its number.
 */
#include "replay/replay_store.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tf {

namespace {

constexpr const char* kPlayPrefix = "play-";

// The number of a play's file, or 0 for a file of another name.
uint64_t play_number(const std::string& name) {
  const std::string ext = kReplayExtension;
  const size_t prefix = std::string(kPlayPrefix).size();
  // Leaves 6 to 18 digits between prefix and extension, and 18 digits fit in 64 bits, so the
  // conversion cannot overflow. With the extension added, play-000042 gives 42, while play-42 is
  // too short and gives 0.
  if (name.size() < prefix + 6 + ext.size() || name.size() > prefix + 18 + ext.size() ||
      name.compare(0, prefix, kPlayPrefix) ||
      name.compare(name.size() - ext.size(), ext.size(), ext))
    return 0;
  const std::string digits = name.substr(prefix, name.size() - prefix - ext.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::strtoull(digits.c_str(), nullptr, 10);
}

}  // namespace

bool better_play(const Replay& a, const Replay& b) {
  for (const char* figure : {"score", "hits", "max_combo"}) {
    // The next figure counts only when this one ties or neither play has it: with equal scores, 80
    // hits beat 78. A full tie gives false, so the play already kept stays.
    const std::optional<double> x = a.result_value(figure), y = b.result_value(figure);
    if (x && y && *x != *y) return *x > *y;
    if (x && !y) return true;
    if (!x && y) return false;
  }
  return false;
}

std::string best_file_name(const Replay& r) {
  return "best-" + r.song_key() + kReplayExtension;
}

std::string play_file_name(uint64_t number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06llu%s", kPlayPrefix, static_cast<unsigned long long>(number),
                kReplayExtension);
  return buf;
}

std::optional<Replay> read_kept_replay(FileStore& files, const std::string& name,
                                       std::string* why) {
  const std::optional<std::string> bytes = files.read(kReplaysFolder, name, kMaxReplayBytes, why);
  if (!bytes) return std::nullopt;
  DecodedReplay d = decode_replay(*bytes);
  if (!d.replay && why) *why = d.why;
  return std::move(d.replay);
}

KeptReplay keep_replay(FileStore& files, const Replay& r,
                       const std::function<void(const std::string&)>& warn) {
  KeptReplay kept;
  const std::string bytes = encode_replay(r);
  // What could not be written, said once for the play: a full disk fails both files alike.
  std::vector<std::pair<std::string, std::string>> failed;
  const auto say_failed = [&] {
    std::string names;
    for (const auto& [file, why] : failed) {
      names += (names.empty() ? "" : ", ") + file;
      if (why != failed.front().second) names += " (" + why + ")";
    }
    if (!failed.empty())
      warn(std::string(failed.size() > 1 ? "cannot keep the replays " : "cannot keep the replay ") +
           names + " (" + failed.front().second + ")");
  };

  std::vector<uint64_t> numbers;
  const std::vector<std::string> names = files.list(kReplaysFolder);
  for (const std::string& name : names) {
    if (const uint64_t n = play_number(name)) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  const uint64_t next = numbers.empty() ? 1 : numbers.back() + 1;
  const std::string name = play_file_name(next);
  std::string why;
  // Older files go only once the new one is written. numbers does not hold the new play, hence the
  // + 1 below: if kKeptPlays were 20 with 20 numbers listed, 0 + 20 < 21 removes the oldest and 1
  // + 20 < 21 ends the loop.
  if (files.write(kReplaysFolder, name, bytes, &why)) {
    kept.file = name;
    // The oldest go, so that the last kKeptPlays stay.
    for (size_t i = 0; i + kKeptPlays < numbers.size() + 1; ++i)
      files.remove(kReplaysFolder, play_file_name(numbers[i]));
  } else {
    failed.emplace_back(name, why);
  }

  const std::string best = best_file_name(r);
  bool replace = std::find(names.begin(), names.end(), best) == names.end();
  // A best file that cannot be read at all is left alone, since nothing can tell whether this play
  // beats it. One that reads but does not decode is replaced only after its bytes are written
  // under the other name.
  if (!replace) {
    std::string read_why;
    const std::optional<std::string> old =
        files.read(kReplaysFolder, best, kMaxReplayBytes, &read_why);
    const DecodedReplay d = old ? decode_replay(*old) : DecodedReplay{};
    std::string aside_why;
    if (!old) {
      warn("cannot read " + best + " (" + read_why + "); it stays as it is");
    } else if (d.replay) {
      replace = better_play(r, *d.replay);
    } else if (files.write(kReplaysFolder, best + ".unreadable", *old, &aside_why)) {
      // Not ours to lose: kept under another name.
      warn(best + " could not be read (" + d.why + "): kept as " + best + ".unreadable");
      replace = true;
    } else {
      warn("cannot put the unreadable " + best + " aside (" + aside_why + "); it stays");
    }
  }
  if (replace) {
    if (files.write(kReplaysFolder, best, bytes, &why)) {
      kept.best = true;
    } else {
      failed.emplace_back(best, why);
    }
  }
  say_failed();
  return kept;
}

}  // namespace tf
