// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/copy_score.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "core/morse_table.h"

namespace {

// Longest stretch of a group compared character by character; what a group
// holds beyond it counts as missed (sent) or extra (copied).  Groups of the
// program are five characters; this bounds the work a copy typed without
// spaces can cause.
constexpr std::size_t kGroupCompared = 32;

// Alignment tables up to this many cells are filled whole; larger ones only
// near a guide path found by matching groups ahead.
constexpr std::size_t kFullTableCells = 256 * 1024;
// How far the guide looks ahead for the next group that matches, and how
// far from the guide the table is filled.
constexpr std::size_t kGuideLookahead = 16;
constexpr std::size_t kBandHalf = 12;

// The byte as the sender looks it up: only A..Z are folded.
std::uint8_t SenderFold(std::uint8_t b) {
  return b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 0x20) : b;
}

// Lower case for the letters of code page 437 that have both cases.
std::uint8_t LetterFold(std::uint8_t b) {
  switch (b) {
    case 0x80: return 0x87;  // C cedilla
    case 0x8E: return 0x84;  // A diaeresis
    case 0x8F: return 0x86;  // A ring
    case 0x90: return 0x82;  // E acute
    case 0x92: return 0x91;  // AE
    case 0x99: return 0x94;  // O diaeresis
    case 0x9A: return 0x81;  // U diaeresis
    case 0xA5: return 0xA4;  // N tilde
    default: return SenderFold(b);
  }
}

// What a byte sounds as: one number per Morse code (from 256 on), and for a
// byte without a code that of its lower-case letter, else the byte itself.
using Sound = std::uint16_t;

const std::array<Sound, 256>& Sounds() {
  static const std::array<Sound, 256> table = [] {
    std::array<Sound, 256> t{};
    std::map<std::string, Sound> ids;
    auto idOf = [&](const char* code) {
      auto [it, added] = ids.emplace(code, static_cast<Sound>(256 + ids.size()));
      return it->second;
    };
    for (int b = 0; b < 256; ++b) {
      auto byte = static_cast<std::uint8_t>(b);
      const char* code = MorseTable(SenderFold(byte));
      if (code == nullptr) code = MorseTable(LetterFold(byte));
      t[static_cast<std::size_t>(b)] = code != nullptr ? idOf(code) : LetterFold(byte);
    }
    return t;
  }();
  return table;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A group as written and as heard.
struct Group {
  std::string_view text;
  const Sound* sound = nullptr;  // text.size() entries
};

std::vector<Group> GroupsOf(std::string_view text, std::vector<Sound>& sounds) {
  std::vector<std::string_view> parts = SplitGroups(text);
  std::size_t total = 0;
  for (std::string_view g : parts) total += g.size();
  sounds.resize(total);
  const std::array<Sound, 256>& table = Sounds();
  std::vector<Group> out;
  std::size_t at = 0;
  for (std::string_view g : parts) {
    for (std::size_t k = 0; k < g.size(); ++k) sounds[at + k] = table[static_cast<std::uint8_t>(g[k])];
    out.push_back({g, sounds.data() + at});
    at += g.size();
  }
  return out;
}

// Edit distance of two groups by sound (each cut to kGroupCompared), plus
// what lies beyond the cut of either.
int GroupCost(const Group& a, const Group& b) {
  std::size_t n = a.text.size(), m = b.text.size();
  if (n == m && std::equal(a.sound, a.sound + n, b.sound)) return 0;
  std::size_t cn = std::min(n, kGroupCompared), cm = std::min(m, kGroupCompared);
  int beyond = static_cast<int>(n - cn + m - cm);
  int row[kGroupCompared + 1];
  for (std::size_t j = 0; j <= cm; ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= cn; ++i) {
    int diag = row[0];
    row[0] = static_cast<int>(i);
    Sound si = a.sound[i - 1];
    for (std::size_t j = 1; j <= cm; ++j) {
      int up = row[j];
      row[j] = std::min({diag + (si == b.sound[j - 1] ? 0 : 1), up + 1, row[j - 1] + 1});
      diag = up;
    }
  }
  return row[cm] + beyond;
}

// Character alignment of one sent group with the copied group paired with it.
AlignedGroup AlignPair(const Group& a, const Group& b) {
  std::size_t n = std::min(a.text.size(), kGroupCompared), m = std::min(b.text.size(), kGroupCompared);
  int cost[kGroupCompared + 1][kGroupCompared + 1];
  auto differ = [&](std::size_t i, std::size_t j) { return a.sound[i - 1] == b.sound[j - 1] ? 0 : 1; };
  for (std::size_t i = 0; i <= n; ++i) cost[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= m; ++j) cost[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      cost[i][j] = std::min({cost[i - 1][j - 1] + differ(i, j), cost[i - 1][j] + 1, cost[i][j - 1] + 1});
    }
  }
  AlignedGroup out;
  std::size_t i = n, j = m;
  while (i > 0 || j > 0) {
    std::uint8_t sa = i > 0 ? static_cast<std::uint8_t>(a.text[i - 1]) : std::uint8_t{0};
    std::uint8_t sb = j > 0 ? static_cast<std::uint8_t>(b.text[j - 1]) : std::uint8_t{0};
    if (i > 0 && j > 0 && cost[i][j] == cost[i - 1][j - 1] + differ(i, j)) {
      out.push_back({sa, sb, differ(i, j) == 0 ? CopyMark::kCorrect : CopyMark::kWrong});
      --i, --j;
    } else if (i > 0 && cost[i][j] == cost[i - 1][j] + 1) {
      out.push_back({sa, 0, CopyMark::kMissed});
      --i;
    } else {
      out.push_back({0, sb, CopyMark::kExtra});
      --j;
    }
  }
  std::reverse(out.begin(), out.end());
  for (char c : a.text.substr(n)) out.push_back({static_cast<std::uint8_t>(c), 0, CopyMark::kMissed});
  for (char c : b.text.substr(m)) out.push_back({0, static_cast<std::uint8_t>(c), CopyMark::kExtra});
  return out;
}

AlignedGroup AllOf(std::string_view g, CopyMark mark) {
  AlignedGroup out;
  for (char c : g) {
    auto b = static_cast<std::uint8_t>(c);
    out.push_back(mark == CopyMark::kMissed ? AlignedChar{b, 0, mark} : AlignedChar{0, b, mark});
  }
  return out;
}

enum Step : std::uint8_t { kPair, kSkipSent, kSkipCopy };

// The group-level alignment: which sent group each copied group stands
// for, by least total cost.  Rows are sent groups, columns copied groups.
// A small table is filled whole.  A large one is filled only near a guide:
// groups are paired in order while they nearly match, and where they stop
// matching the guide looks a little ahead in both for the place where they
// match again.  Row i then holds the columns within kBandHalf of the guide
// at rows i-1, i and i+1, which keeps every row joined to the next.
class GroupTable {
 public:
  GroupTable(const std::vector<Group>& sent, const std::vector<Group>& copy) : sent_(sent), copy_(copy) {
    std::size_t s = sent.size(), c = copy.size();
    lo_.assign(s + 1, 0);
    hi_.assign(s + 1, c);
    if ((s + 1) * (c + 1) > kFullTableCells) {
      std::vector<std::size_t> guide = Guide();
      for (std::size_t i = 0; i <= s; ++i) {
        std::size_t low = guide[i == 0 ? 0 : i - 1], high = guide[i == s ? s : i + 1];
        lo_[i] = low > kBandHalf ? low - kBandHalf : 0;
        hi_[i] = std::min(c, high + kBandHalf);
      }
      lo_[0] = 0;
      hi_[s] = c;
    }
    start_.assign(s + 2, 0);
    for (std::size_t i = 0; i <= s; ++i) start_[i + 1] = start_[i] + (hi_[i] - lo_[i] + 1);
    steps_.assign(start_[s + 1], kPair);
  }

  std::vector<AlignedGroup> Align() {
    Fill();
    std::vector<AlignedGroup> out;
    std::size_t i = sent_.size(), j = copy_.size();
    while (i > 0 || j > 0) {
      Step st = i == 0 ? kSkipCopy : j == 0 ? kSkipSent : steps_[start_[i] + (j - lo_[i])];
      if (st == kPair) {
        out.push_back(AlignPair(sent_[i - 1], copy_[j - 1]));
        --i, --j;
      } else if (st == kSkipSent) {
        out.push_back(AllOf(sent_[i - 1].text, CopyMark::kMissed));
        --i;
      } else {
        out.push_back(AllOf(copy_[j - 1].text, CopyMark::kExtra));
        --j;
      }
    }
    std::reverse(out.begin(), out.end());
    return out;
  }

 private:
  bool Near(std::size_t i, std::size_t j) const { return GroupCost(sent_[i], copy_[j]) <= 1; }

  // The column of the guide at every row: nondecreasing, from 0 to the
  // last column.
  std::vector<std::size_t> Guide() const {
    std::size_t s = sent_.size(), c = copy_.size();
    std::vector<std::size_t> guide(s + 1, 0);
    std::size_t i = 0, j = 0;
    while (i < s) {
      if (j < c && !Near(i, j)) {
        for (std::size_t k = 1; k <= kGuideLookahead; ++k) {
          if (j + k < c && Near(i, j + k)) {
            j += k;  // copied groups that were never sent
            break;
          }
          if (i + k < s && j < c && Near(i + k, j)) {
            for (std::size_t t = 1; t <= k; ++t) guide[i + t] = j;  // sent groups not copied
            i += k;
            break;
          }
        }
      }
      ++i;
      j = std::min(j + 1, c);
      guide[i] = j;
    }
    guide[s] = c;
    return guide;
  }

  void Fill() {
    constexpr int kUnreached = INT_MAX / 2;
    std::size_t widest = 0;
    for (std::size_t i = 0; i < lo_.size(); ++i) widest = std::max(widest, hi_[i] - lo_[i] + 1);
    std::vector<int> prev(widest, kUnreached), cur(widest, kUnreached);
    for (std::size_t i = 0; i <= sent_.size(); ++i) {
      std::size_t lo = lo_[i], width = hi_[i] - lo + 1;
      auto prevAt = [&](std::size_t col) {
        return i > 0 && col >= lo_[i - 1] && col <= hi_[i - 1] ? prev[col - lo_[i - 1]] : kUnreached;
      };
      for (std::size_t k = 0; k < width; ++k) {
        std::size_t j = lo + k;
        int best = kUnreached;
        Step st = kPair;
        if (i == 0 && j == 0) {
          best = 0;
        } else {
          if (i > 0 && j > 0) {
            int d = prevAt(j - 1);
            if (d < kUnreached) best = d + GroupCost(sent_[i - 1], copy_[j - 1]);
          }
          int up = prevAt(j);
          if (i > 0 && up < kUnreached && up + static_cast<int>(sent_[i - 1].text.size()) < best) {
            best = up + static_cast<int>(sent_[i - 1].text.size());
            st = kSkipSent;
          }
          if (k > 0 && cur[k - 1] < kUnreached && cur[k - 1] + static_cast<int>(copy_[j - 1].text.size()) < best) {
            best = cur[k - 1] + static_cast<int>(copy_[j - 1].text.size());
            st = kSkipCopy;
          }
        }
        cur[k] = best;
        steps_[start_[i] + k] = st;
      }
      std::swap(prev, cur);
    }
  }

  const std::vector<Group>& sent_;
  const std::vector<Group>& copy_;
  std::vector<std::size_t> lo_, hi_, start_;
  std::vector<Step> steps_;
};

// A copy whose blanks do not stand where the sent groups end (groups run
// together, or split elsewhere) is read a second way: its characters alone,
// blanks left out, are aligned with the sent characters alone, and the copy
// is cut where that alignment passes the end of a sent group.  Up to this
// many cells of that table are filled; a copy beyond it keeps its blanks.
constexpr std::size_t kResplitCells = 4u * 1024 * 1024;

// The copy cut again at the sent groups' ends; empty when the table would
// be too large.
std::string ResplitCopy(const std::vector<Group>& sent, const std::vector<Group>& copy) {
  std::vector<Sound> a, b;
  std::vector<std::size_t> ends;  // sent characters up to the end of each group
  for (const Group& g : sent) {
    a.insert(a.end(), g.sound, g.sound + g.text.size());
    ends.push_back(a.size());
  }
  std::string chars;
  for (const Group& g : copy) {
    b.insert(b.end(), g.sound, g.sound + g.text.size());
    chars += g.text;
  }
  std::size_t n = a.size(), m = b.size();
  if (n == 0 || m == 0 || (n + 1) * (m + 1) > kResplitCells) return {};
  // Edit distance with a small cost for opening a gap (Gotoh's three
  // tables): a character wrong, missed or added costs 8, each run of missed
  // or added characters 1 more, so that of equal edits the one with the
  // fewest runs wins and what was copied stays together where it was sent.
  // The tables are M (ending in a pair), X (in a missed sent character) and
  // Y (in an added copied one); each cell keeps which table each of the
  // three came from, two bits apiece.
  constexpr int kChar = 8, kOpen = 1, kFar = INT_MAX / 4;
  enum : std::uint8_t { kM = 0, kX = 1, kY = 2 };
  std::vector<std::uint8_t> from3((n + 1) * (m + 1), 0);
  std::vector<int> pm(m + 1, kFar), px(m + 1, kFar), py(m + 1, kFar), cm(m + 1), cx(m + 1), cy(m + 1);
  pm[0] = 0;
  for (std::size_t j = 1; j <= m; ++j) {
    py[j] = static_cast<int>(j) * kChar + kOpen;
    from3[j] = static_cast<std::uint8_t>((j == 1 ? kM : kY) << 4);
  }
  auto least = [](int vm, int vx, int vy, std::uint8_t& which) {
    which = kM;
    int best = vm;
    if (vx < best) best = vx, which = kX;
    if (vy < best) best = vy, which = kY;
    return best;
  };
  for (std::size_t i = 1; i <= n; ++i) {
    cm[0] = kFar;
    cx[0] = static_cast<int>(i) * kChar + kOpen;
    cy[0] = kFar;
    from3[i * (m + 1)] = static_cast<std::uint8_t>((i == 1 ? kM : kX) << 2);
    for (std::size_t j = 1; j <= m; ++j) {
      std::uint8_t fm = 0, fx = 0, fy = 0;
      cm[j] = least(pm[j - 1], px[j - 1], py[j - 1], fm) + (a[i - 1] == b[j - 1] ? 0 : kChar);
      cx[j] = least(pm[j] + kOpen, px[j], py[j] + kOpen, fx) + kChar;
      cy[j] = least(cm[j - 1] + kOpen, cx[j - 1] + kOpen, cy[j - 1], fy) + kChar;
      from3[i * (m + 1) + j] = static_cast<std::uint8_t>(fm | fx << 2 | fy << 4);
    }
    std::swap(pm, cm);
    std::swap(px, cx);
    std::swap(py, cy);
  }
  // Walk back from the end; where the path first comes to the end of a sent
  // group, the copy is cut after the copied character it stands at there
  // (so a character added after a group stays with that group).
  std::uint8_t state = kM;
  least(pm[m], px[m], py[m], state);
  std::vector<std::size_t> cutAt(ends.size(), 0);
  std::size_t i = n, j = m, k = ends.size();
  while (i > 0 || j > 0) {
    if (k > 0 && ends[k - 1] == i) cutAt[--k] = j;
    std::uint8_t cell = from3[i * (m + 1) + j];
    std::uint8_t next = static_cast<std::uint8_t>((cell >> (2 * state)) & 3);
    if (state == kM) --i, --j;
    else if (state == kX) --i;
    else --j;
    state = next;
  }
  std::string out;
  std::size_t from = 0;
  for (std::size_t to : cutAt) {
    if (to > from) {
      out.append(chars, from, to - from);
      out.push_back(' ');
      from = to;
    }
  }
  return out;
}

CopyScore Tally(std::vector<AlignedGroup> groups) {
  CopyScore score;
  score.groups = std::move(groups);
  for (const AlignedGroup& g : score.groups) {
    for (const AlignedChar& c : g) {
      if (c.mark != CopyMark::kExtra) {
        ++score.sent;
        ++score.sentOf[c.sent];
      }
      switch (c.mark) {
        case CopyMark::kCorrect: ++score.correct, ++score.correctOf[c.sent]; break;
        case CopyMark::kWrong: ++score.wrong; break;
        case CopyMark::kMissed: ++score.missed; break;
        case CopyMark::kExtra: ++score.extra; break;
      }
    }
  }
  return score;
}

}  // namespace

bool SameSound(std::uint8_t a, std::uint8_t b) { return Sounds()[a] == Sounds()[b]; }

std::vector<std::string_view> SplitGroups(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

CopyScore ScoreCopy(std::string_view sent, std::string_view copy) {
  std::vector<Sound> sentSounds, copySounds;
  std::vector<Group> sentGroups = GroupsOf(sent, sentSounds);
  std::vector<Group> copyGroups = GroupsOf(copy, copySounds);
  CopyScore asWritten = Tally(GroupTable(sentGroups, copyGroups).Align());
  if (asWritten.correct == asWritten.sent && asWritten.extra == 0) return asWritten;
  // The characters count whatever blanks the learner put or left out: the
  // copy cut at the sent groups' ends is scored too, and counts when it
  // finds more characters right.
  std::string resplit = ResplitCopy(sentGroups, copyGroups);
  if (resplit.empty()) return asWritten;
  std::vector<Sound> resplitSounds;
  std::vector<Group> resplitGroups = GroupsOf(resplit, resplitSounds);
  CopyScore cut = Tally(GroupTable(sentGroups, resplitGroups).Align());
  return cut.correct > asWritten.correct ? cut : asWritten;
}

int AccuracyPercent(const CopyScore& score) {
  int positions = score.sent + score.extra;
  if (positions == 0) return 100;
  return static_cast<int>((200LL * score.correct + positions) / (2LL * positions));
}

WordTally CountWords(const CopyScore& score) {
  WordTally t;
  for (const AlignedGroup& g : score.groups) {
    bool anySent = false, allRight = true;
    for (const AlignedChar& c : g) {
      anySent = anySent || c.mark != CopyMark::kExtra;
      allRight = allRight && c.mark == CopyMark::kCorrect;
    }
    if (!anySent) {
      ++t.extra;
      continue;
    }
    ++t.sent;
    if (allRight) ++t.right;
  }
  return t;
}

int WordAccuracyPercent(const WordTally& words) {
  int positions = words.sent + words.extra;
  if (positions == 0) return 100;
  return static_cast<int>((200LL * words.right + positions) / (2LL * positions));
}

std::vector<Confusion> TopConfusions(const CopyScore& score, std::size_t most) {
  std::map<std::pair<std::uint8_t, std::uint8_t>, int> counts;
  for (const AlignedGroup& g : score.groups) {
    for (const AlignedChar& c : g) {
      if (c.mark == CopyMark::kWrong || c.mark == CopyMark::kMissed) ++counts[{c.sent, c.copied}];
    }
  }
  std::vector<Confusion> out;
  for (const auto& [pair, n] : counts) out.push_back({pair.first, pair.second, n});
  std::stable_sort(out.begin(), out.end(), [](const Confusion& x, const Confusion& y) { return x.count > y.count; });
  if (out.size() > most) out.resize(most);
  return out;
}
