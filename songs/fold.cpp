#include "songs/fold.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace tf {

namespace {

// A set of lanes as bits: 1 lane 1, 2 lane 2, 4 lane 3.
using Lanes = unsigned;

// The notes of one instant of the part.
struct Instant {
  double seconds = 0;
  std::array<int, 5> frets{};                          // distinct frets, ascending
  int count = 0;                                       // how many; 0: an open strum alone
  std::array<double, 6> hold_seconds{}, hold_beats{};  // by fret (kOpenNote too): the longest
  double position() const {
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += frets[static_cast<size_t>(i)];
    return sum / count;
  }
  bool same_frets(const Instant& o) const {
    return count == o.count && std::equal(frets.begin(), frets.begin() + count, o.frets.begin());
  }
};

// The lane sets an instant may take: one lane per fret, up to all three.
struct Choices {
  std::array<Lanes, 3> sets;
  int size;
};
Choices choices(const Instant& in) {
  switch (std::min(in.count, 3)) {
    case 0:
      return {{2}, 1};  // an open strum: the middle lane
    case 1:
      return {{1, 2, 4}, 3};
    case 2:
      return {{3, 5, 6}, 3};
    default:
      return {{7}, 1};
  }
}

double mean_lane(Lanes s) {
  double sum = 0;
  for (int l = 1; l <= 3; ++l) sum += (s >> (l - 1) & 1) ? l : 0;
  return sum / std::popcount(s);
}

// The lane of the rank-th fret (from the left) of an instant of count frets on the set s.
int lane_of(Lanes s, int rank, int count) {
  std::array<int, 3> lanes{};
  int n = 0;
  for (int l = 1; l <= 3; ++l) {
    if (s >> (l - 1) & 1) lanes[static_cast<size_t>(n++)] = l;
  }
  if (count <= n) return lanes[static_cast<size_t>(rank)];
  // Four or five frets: the outer ones on the outer lanes, the inner ones share the middle.
  return lanes[static_cast<size_t>(rank == 0 ? 0 : rank == count - 1 ? 2 : 1)];
}

constexpr double kForbidden = std::numeric_limits<double>::infinity();
// A move that meets the edge of the lanes: it stays where it is, or it turns back.
constexpr double kStay = 2;
constexpr double kTurnBack = 3;
constexpr double kFirstLean = 6;
constexpr double kShareStart = 8;  // notes each lane counts as having before the first

struct Move {
  double cost = 0;      // kForbidden: not allowed
  bool stay = false;    // a move of the chart that keeps its lanes, at the edge
  bool repeat = false;  // the same frets again
};

// Moving from the set a on instant from to the set b on instant to.
Move move(const Instant& from, Lanes a, const Instant& to, Lanes b) {
  if (from.count == 0 || to.count == 0) return {};
  if (from.same_frets(to)) return {a == b ? 0 : kForbidden, false, true};
  const Choices c = choices(to);
  if (c.size == 1) return {};
  const double way = to.position() - from.position();
  const double at = mean_lane(a), next = mean_lane(b);
  if (way == 0) return {a == b ? kForbidden : 0};
  bool room = false;
  for (int i = 0; i < c.size; ++i) {
    const double m = mean_lane(c.sets[static_cast<size_t>(i)]);
    room = room || (way > 0 ? m > at : m < at);
  }
  if (room) return {(way > 0 ? next > at : next < at) ? 0 : kForbidden};
  return a == b ? Move{kStay, true} : Move{kTurnBack};
}

// What the promises and the frets' places say of each instant, worked out once for a part: each
// choice's squared distance of its notes' lanes from their frets' places, and every move to it
// from a choice of the instant before.
struct Instants {
  struct At {
    Choices choices;
    std::array<double, 3> distance{};
    std::array<std::array<Move, 3>, 3> from{};  // [choice before][choice here]
  };
  std::vector<At> at;

  Instants(const std::vector<Instant>& in, const std::array<double, 5>& place) : at(in.size()) {
    for (size_t k = 0; k < in.size(); ++k) {
      At& a = at[k];
      a.choices = choices(in[k]);
      for (int j = 0; j < a.choices.size; ++j) {
        const Lanes s = a.choices.sets[static_cast<size_t>(j)];
        for (int r = 0; r < in[k].count; ++r) {
          const double d = lane_of(s, r, in[k].count) -
                           place[static_cast<size_t>(in[k].frets[static_cast<size_t>(r)])];
          a.distance[static_cast<size_t>(j)] += d * d;
        }
        if (k == 0) continue;
        const Choices& before = at[k - 1].choices;
        for (int p = 0; p < before.size; ++p) {
          a.from[static_cast<size_t>(p)][static_cast<size_t>(j)] =
              move(in[k - 1], before.sets[static_cast<size_t>(p)], in[k], s);
        }
      }
    }
  }
};

class Folder {
 public:
  Folder(const Instants& instants, const std::vector<int>& repeats, int longest_fret_run,
         double lean)
      : in_(instants), repeats_(repeats), longest_fret_run_(longest_fret_run), lean_(lean) {}

  std::vector<Lanes> fold() {
    const size_t n = in_.at.size();
    std::vector<Lanes> chosen;
    chosen.reserve(n);
    std::array<double, 4> counts{0, kShareStart, kShareStart, kShareStart};
    Node at{};
    int run = 0;  // single notes in a row on the lane of the last one
    std::vector<Node> path;
    for (size_t i = 0; i < n;) {
      const double total = counts[1] + counts[2] + counts[3];
      // The lean of each set of lanes: its lanes' shares so far against a third each.
      std::array<double, 8> lean{};
      for (Lanes s = 1; s < 8; ++s) {
        for (int l = 1; l <= 3; ++l) {
          if (s >> (l - 1) & 1)
            lean[s] += lean_ * (counts[static_cast<size_t>(l)] / total - 1.0 / 3);
        }
      }
      plan(i, i == 0 ? nullptr : &at, run, lean, path);
      for (size_t t = 0; t < path.size() && t < kCommit; ++t, ++i) {
        const Node& next = path[t];
        const bool single = std::popcount(next.lanes) == 1 && in_.at[i].choices.size == 3 &&
                            in_.at[i].choices.sets[0] == 1;
        const bool same = i > 0 && next.lanes == at.lanes;
        // The plan looked at the run for its first instant only: a later stay that would make
        // the run too long waits for a plan of its own.
        if (t > 0 && single && stays(i, at, next) && run + repeats_[i] > longest_fret_run_) break;
        run = single && same && run > 0 ? run + 1 : single ? 1 : 0;
        at = next;
        chosen.push_back(at.lanes);
        for (int l = 1; l <= 3; ++l) counts[static_cast<size_t>(l)] += at.lanes >> (l - 1) & 1;
      }
    }
    return chosen;
  }

 private:
  // A choice of an instant, and whether the lanes stayed at the edge on the chart's last move
  // (repeats since then included).
  struct Node {
    int choice = 0;
    Lanes lanes = 0;
    bool stayed = false;
  };

  // Whether the move from p to n on instant k is one of the chart's that keeps its lanes.
  bool stays(size_t k, const Node& p, const Node& n) const {
    return in_.at[k].from[static_cast<size_t>(p.choice)][static_cast<size_t>(n.choice)].stay;
  }

  // The move from p to choice j of instant k, and whether it leaves the lanes stayed; a move that
  // stayed is followed by one that changes lane.
  Move step(size_t k, const Node& p, int j, bool& stayed) const {
    Move m = in_.at[k].from[static_cast<size_t>(p.choice)][static_cast<size_t>(j)];
    if (m.stay && p.stayed) m.cost = kForbidden;
    stayed = m.stay || (m.repeat && p.stayed);
    return m;
  }

  // The cheapest path over the kLookAhead instants from i on, from the node of the one before
  // (none for the first), which ended a one-lane run of run notes.
  void plan(size_t i, const Node* before, int run, const std::array<double, 8>& lean,
            std::vector<Node>& path) const {
    const size_t end = std::min(in_.at.size(), i + kLookAhead);
    // For each instant of the window and each of its nodes (a choice, stayed or not): the best
    // cost of a path to it and the node before on that path.
    constexpr size_t kNodes = 6;
    std::array<std::array<Node, kNodes>, kLookAhead> nodes{};
    std::array<std::array<int8_t, kNodes>, kLookAhead> parent{};
    std::array<double, kNodes> best{};
    size_t prev_size = 0;
    for (size_t k = i; k < end; ++k) {
      const size_t w = k - i;
      const Instants::At& here = in_.at[k];
      const size_t size = static_cast<size_t>(here.choices.size);
      std::array<double, kNodes> now;
      now.fill(kForbidden);
      for (size_t j = 0; j < 2 * size; ++j) {
        nodes[w][j] = {static_cast<int>(j % size), here.choices.sets[j % size], j >= size};
        parent[w][j] = -1;
      }
      for (size_t choice = 0; choice < size; ++choice) {
        if (k == i) {
          bool stayed = false;
          Move m = before ? step(i, *before, static_cast<int>(choice), stayed) : Move{};
          // A stay makes a one-lane run of the run so far and the repeats of the frets it stays
          // on: no longer than the chart's longest run of one fret.
          if (m.stay && std::popcount(nodes[w][choice].lanes) == 1 &&
              run + repeats_[i] > longest_fret_run_)
            m.cost = kForbidden;
          const size_t j = choice + (stayed ? size : 0);
          now[j] = std::min(now[j], m.cost);
          continue;
        }
        for (size_t p = 0; p < prev_size; ++p) {
          if (best[p] == kForbidden) continue;
          bool stayed = false;
          const Move m = step(k, nodes[w - 1][p], static_cast<int>(choice), stayed);
          const size_t j = choice + (stayed ? size : 0);
          if (best[p] + m.cost < now[j]) {
            now[j] = best[p] + m.cost;
            parent[w][j] = static_cast<int8_t>(p);
          }
        }
      }
      for (size_t j = 0; j < 2 * size; ++j) {
        now[j] += here.distance[static_cast<size_t>(nodes[w][j].choice)] + lean[nodes[w][j].lanes];
      }
      prev_size = 2 * size;
      best = now;
    }
    size_t arg = 0;
    for (size_t j = 1; j < prev_size; ++j) {
      if (best[j] < best[arg]) arg = j;
    }
    path.resize(end - i);
    for (size_t w = end - i; w-- > 0;) {
      path[w] = nodes[w][arg];
      if (w > 0) arg = static_cast<size_t>(parent[w][arg]);
    }
  }

  const Instants& in_;
  const std::vector<int>& repeats_;  // by instant: it and the same frets right after it
  int longest_fret_run_;
  double lean_;
};

// The lanes' notes of the chosen sets: a disc apart within a lane, sustains held to their
// length but cut a disc before the next note of their lane.
std::vector<LaneNote> lay_out(const std::vector<Instant>& instants, const std::vector<Lanes>& sets,
                              double apart) {
  std::vector<LaneNote> out;
  out.reserve(instants.size());
  std::array<bool, 4> any{};
  std::array<size_t, 4> last_at{};
  for (size_t i = 0; i < instants.size(); ++i) {
    const Instant& in = instants[i];
    std::array<double, 4> hold_s{}, hold_b{};
    for (int r = 0; r < std::max(in.count, 1); ++r) {
      const int fret = in.count == 0 ? kOpenNote : in.frets[static_cast<size_t>(r)];
      const size_t l = static_cast<size_t>(in.count == 0 ? 2 : lane_of(sets[i], r, in.count));
      if (in.hold_seconds[static_cast<size_t>(fret)] > hold_s[l]) {
        hold_s[l] = in.hold_seconds[static_cast<size_t>(fret)];
        hold_b[l] = in.hold_beats[static_cast<size_t>(fret)];
      }
    }
    for (int l = 1; l <= 3; ++l) {
      if (!(sets[i] >> (l - 1) & 1)) continue;
      const size_t li = static_cast<size_t>(l);
      LaneNote n{l, in.seconds, hold_s[li], hold_b[li]};
      if (any[li] && n.seconds - out[last_at[li]].seconds < apart) {
        // Merged into the note before: that one holds as long as either would.
        LaneNote& k = out[last_at[li]];
        const double end = n.seconds + n.hold_seconds;
        if (n.hold_seconds > 0 && end > k.seconds + k.hold_seconds) {
          k.hold_seconds = end - k.seconds;
          k.hold_beats = n.hold_beats * k.hold_seconds / n.hold_seconds;
        }
        continue;
      }
      any[li] = true;
      last_at[li] = out.size();
      out.push_back(n);
    }
  }
  // Cut each sustain a disc before the next note of its lane.
  std::array<double, 4> next{kForbidden, kForbidden, kForbidden, kForbidden};
  for (auto it = out.rbegin(); it != out.rend(); ++it) {
    double& after = next[static_cast<size_t>(it->lane)];
    const double room = after - apart - it->seconds;
    if (it->hold_seconds > room) {
      it->hold_beats = room > 0 ? it->hold_beats * room / it->hold_seconds : 0;
      it->hold_seconds = std::max(0.0, room);
    }
    if (it->hold_beats < kSustainBeats) it->hold_seconds = it->hold_beats = 0;
    after = it->seconds;
  }
  return out;
}

}  // namespace

std::vector<LaneNote> fold_part(const std::vector<FretNote>& part, double shift_seconds,
                                double velocidad) {
  std::vector<FretNote> notes;
  notes.reserve(part.size());
  for (const FretNote& n : part) {
    FretNote m = n;
    m.seconds += shift_seconds;
    if (m.seconds < 0 || m.fret < 0 || m.fret > kOpenNote) continue;
    // Only what the chart holds long enough is a sustain.
    if (!(m.length_beats >= kSustainBeats) || !(m.length_seconds > 0)) {
      m.length_beats = m.length_seconds = 0;
    }
    notes.push_back(m);
  }
  std::stable_sort(notes.begin(), notes.end(),
                   [](const FretNote& a, const FretNote& b) { return a.seconds < b.seconds; });

  std::vector<Instant> instants;
  std::array<bool, 5> used{};
  for (const FretNote& n : notes) {
    if (instants.empty() || instants.back().seconds != n.seconds) instants.push_back({n.seconds});
    Instant& in = instants.back();
    const size_t f = static_cast<size_t>(n.fret);
    if (n.fret != kOpenNote) {
      used[f] = true;
      int* end = in.frets.data() + in.count;
      int* at = std::lower_bound(in.frets.data(), end, n.fret);
      if (at == end || *at != n.fret) {
        std::copy_backward(at, end, end + 1);
        *at = n.fret;
        ++in.count;
      }
    }
    if (n.length_seconds > in.hold_seconds[f]) {
      in.hold_seconds[f] = n.length_seconds;
      in.hold_beats[f] = n.length_beats;
    }
  }
  // An open strum sounding with fretted notes joins their chord.
  for (Instant& in : instants) {
    if (in.count > 0 && in.hold_seconds[kOpenNote] > 0) {
      const size_t low = static_cast<size_t>(in.frets[0]);
      if (in.hold_seconds[kOpenNote] > in.hold_seconds[low]) {
        in.hold_seconds[low] = in.hold_seconds[kOpenNote];
        in.hold_beats[low] = in.hold_beats[kOpenNote];
      }
    }
  }

  // Where each fret the part uses stands across the lanes.
  std::array<double, 5> place{};
  const int frets_used = static_cast<int>(std::count(used.begin(), used.end(), true));
  for (int f = 0, rank = 0; f < 5; ++f) {
    if (!used[static_cast<size_t>(f)]) continue;
    place[static_cast<size_t>(f)] = frets_used == 1 ? 2 : 1 + 2.0 * rank++ / (frets_used - 1);
  }

  // The chart's longest run of one fret alone, instant after instant, and how many instants
  // from each on repeat its frets.
  int longest_fret_run = 0;
  for (size_t i = 0, run = 0; i < instants.size(); ++i) {
    const bool single = instants[i].count == 1;
    run = !single ? 0 : i > 0 && instants[i].same_frets(instants[i - 1]) ? run + 1 : 1;
    longest_fret_run = std::max(longest_fret_run, static_cast<int>(run));
  }
  std::vector<int> repeats(instants.size(), 1);
  for (size_t i = instants.size(); i-- > 1;) {
    if (instants[i - 1].same_frets(instants[i])) repeats[i - 1] = repeats[i] + 1;
  }

  const double apart = kDiscWidth / (velocidad * kImportedFps);
  const Instants table(instants, place);
  std::vector<LaneNote> out;
  double lean = kFirstLean;
  for (int attempt = 0; attempt < kBalanceTries; ++attempt, lean *= 2) {
    out = lay_out(instants, Folder(table, repeats, longest_fret_run, lean).fold(), apart);
    if (frets_used < 3 || out.empty()) break;
    std::array<size_t, 4> per_lane{};
    for (const LaneNote& n : out) ++per_lane[static_cast<size_t>(n.lane)];
    bool balanced = true;
    for (int l = 1; l <= 3; ++l) {
      const double share = static_cast<double>(per_lane[static_cast<size_t>(l)]) / out.size();
      balanced = balanced && share >= kMinLaneShare && share <= kMaxLaneShare;
    }
    if (balanced) break;
  }
  return out;
}

}  // namespace tf
