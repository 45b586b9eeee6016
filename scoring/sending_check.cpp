// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/sending_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/morse_table.h"

namespace {

// The characters a pattern is read as, in the order of preference where
// several bytes share one: letters, figures, then the signs.
constexpr std::string_view kReadable = "abcdefghijklmnopqrstuvwxyz0123456789.,?/=-()'\":;@$&%#";

struct Interval {
  double ms = 0;
  bool dash = false;         // marks: as read
  GapKind gap = GapKind::kElement;  // gaps: as read
};

// Marks and the gaps between them, read.
struct Reading {
  std::vector<Interval> marks;  // n
  std::vector<Interval> gaps;   // n - 1: gaps[k] lies after marks[k]
  std::vector<int> charOf;      // the read character each mark belongs to
  std::string text;             // the read characters and spaces
  std::vector<int> textPos;     // where read character i stands in text
};

struct Expected {
  bool dash = false;
  int charPos = 0;  // in the asked text
  GapKind after = GapKind::kWord;
};

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

IntervalFigure Figure(const std::vector<double>& dots) {
  IntervalFigure f;
  f.count = static_cast<int>(dots.size());
  if (dots.empty()) return f;
  f.mean = Mean(dots);
  double ss = 0;
  for (double x : dots) ss += (x - f.mean) * (x - f.mean);
  const double sd = dots.size() > 1 ? std::sqrt(ss / static_cast<double>(dots.size() - 1)) : 0;
  f.cv = f.mean > 0 ? sd / f.mean : 0;
  return f;
}

std::vector<Expected> ExpectedMarks(const std::string& asked) {
  std::vector<Expected> out;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (asked[i] == ' ') {
      if (!out.empty()) out.back().after = GapKind::kWord;
      continue;
    }
    std::uint8_t b = static_cast<std::uint8_t>(asked[i]);
    if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b + 0x20);
    const char* el = MorseTable(b);
    if (el == nullptr) continue;
    if (!out.empty() && out.back().after == GapKind::kElement) out.back().after = GapKind::kCharacter;
    for (const char* p = el; *p; ++p) out.push_back({*p == '-', static_cast<int>(i), GapKind::kElement});
    out.back().after = GapKind::kCharacter;
  }
  return out;
}

// The decoder.  The dot and dash lengths are tracked from the marks as
// they come, started from the first dot-dash pair (two marks in a row, one
// at least twice the other); the dot length is a quarter of a dot and a
// dash together, and a gap below 2 of it lies inside a character, one
// below 5 between characters, a longer one between words.
Reading Decode(const std::vector<TimedEdge>& edges, const std::vector<Expected>& expected) {
  Reading r;
  for (std::size_t i = 0; i + 1 < edges.size(); i += 2) {
    if (!edges[i].down || edges[i + 1].down) break;
    if (!r.marks.empty()) r.gaps.push_back({edges[i].ms - edges[i - 1].ms});
    r.marks.push_back({std::max(edges[i + 1].ms - edges[i].ms, 0.001)});
  }
  if (r.marks.empty()) return r;
  double dotEst = 0, dashEst = 0;
  for (std::size_t k = 0; k + 1 < r.marks.size(); ++k) {
    const double a = r.marks[k].ms, b = r.marks[k + 1].ms;
    if (std::max(a, b) >= 2 * std::min(a, b)) {
      dotEst = std::min(a, b);
      dashEst = std::max(a, b);
      break;
    }
  }
  if (dotEst == 0) {
    // No pair: every mark is of one kind.  The text asked tells which when
    // it has only one; otherwise a mark well beyond the shortest gap (the
    // gap inside a character, one dot) is a dash.
    std::vector<double> m;
    for (const Interval& i : r.marks) m.push_back(i.ms);
    const double mean = Mean(m);
    bool dashes = false;
    const bool anyDot = std::any_of(expected.begin(), expected.end(), [](const Expected& e) { return !e.dash; });
    const bool anyDash = std::any_of(expected.begin(), expected.end(), [](const Expected& e) { return e.dash; });
    if (anyDash && !anyDot) dashes = true;
    else if (anyDot && !anyDash) dashes = false;
    else if (!r.gaps.empty()) {
      double shortest = r.gaps[0].ms, longest = r.gaps[0].ms;
      for (const Interval& g : r.gaps) {
        shortest = std::min(shortest, g.ms);
        longest = std::max(longest, g.ms);
      }
      // Gaps of two kinds: the shorter lie inside characters, one dot long.
      // Of one kind, marks as long as they are dashes between letters
      // only when there is no gap inside a letter to be had: taken as dots.
      dashes = longest >= 2 * shortest && mean >= 2 * shortest;
    }
    dotEst = dashes ? mean / 3 : mean;
    dashEst = 3 * dotEst;
  }
  std::vector<double> unit(r.marks.size());
  for (std::size_t k = 0; k < r.marks.size(); ++k) {
    Interval& m = r.marks[k];
    m.dash = m.ms > (dotEst + dashEst) / 2;
    double& est = m.dash ? dashEst : dotEst;
    est += 0.25 * (m.ms - est);
    unit[k] = (dotEst + dashEst) / 4;
  }
  for (std::size_t k = 0; k < r.gaps.size(); ++k) {
    const double d = unit[k];
    Interval& g = r.gaps[k];
    g.gap = g.ms < 2 * d ? GapKind::kElement : g.ms < 5 * d ? GapKind::kCharacter : GapKind::kWord;
  }
  // The characters.
  std::string elements;
  int charNo = 0;
  auto endChar = [&] {
    const char c = CharacterOfElements(elements);
    r.textPos.push_back(static_cast<int>(r.text.size()));
    r.text += c != 0 ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c) : '*';
    elements.clear();
  };
  for (std::size_t k = 0; k < r.marks.size(); ++k) {
    elements += r.marks[k].dash ? '-' : '.';
    r.charOf.push_back(charNo);
    if (k + 1 == r.marks.size() || r.gaps[k].gap != GapKind::kElement) {
      endChar();
      ++charNo;
      if (k + 1 < r.marks.size() && r.gaps[k].gap == GapKind::kWord) r.text += ' ';
    }
  }
  return r;
}

// Keyed marks against the marks asked, by edit distance over dots and
// dashes: for each keyed mark the mark asked that it stands for, or -1.
// Where a mark could stand for either of two, the one whose gaps before and
// after are of the kinds asked wins: a letter left out is taken as left
// out, not as parts of its neighbours.
std::vector<int> Align(const Reading& r, const std::vector<Expected>& e) {
  const std::size_t n = r.marks.size(), m = e.size();
  auto match = [&](std::size_t i, std::size_t j) {
    double c = r.marks[i].dash == e[j].dash ? 0 : 1;
    if (i > 0 && j > 0 && r.gaps[i - 1].gap != e[j - 1].after) c += 0.3;
    if (i + 1 < n && j + 1 < m && r.gaps[i].gap != e[j].after) c += 0.3;
    return c;
  };
  std::vector<std::vector<double>> cost(n + 1, std::vector<double>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) cost[i][0] = static_cast<double>(i);
  for (std::size_t j = 0; j <= m; ++j) cost[0][j] = static_cast<double>(j);
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j)
      cost[i][j] = std::min({cost[i - 1][j - 1] + match(i - 1, j - 1), cost[i - 1][j] + 1, cost[i][j - 1] + 1});
  std::vector<int> map(n, -1);
  std::size_t i = n, j = m;
  while (i > 0 && j > 0) {
    if (cost[i][j] == cost[i - 1][j - 1] + match(i - 1, j - 1)) {
      map[i - 1] = static_cast<int>(j - 1);
      --i;
      --j;
    } else if (cost[i][j] == cost[i - 1][j] + 1) {
      --i;
    } else {
      --j;
    }
  }
  return map;
}

// The two texts aligned by edit distance: pairs of (asked, read), 0 for
// nothing on one side.
std::vector<std::pair<char, char>> AlignTexts(std::string_view asked, std::string_view read) {
  const std::size_t n = asked.size(), m = read.size();
  std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) cost[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= m; ++j) cost[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j)
      cost[i][j] = std::min({cost[i - 1][j - 1] + (asked[i - 1] == read[j - 1] ? 0 : 1), cost[i - 1][j] + 1,
                             cost[i][j - 1] + 1});
  std::vector<std::pair<char, char>> out;
  std::size_t i = n, j = m;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && cost[i][j] == cost[i - 1][j - 1] + (asked[i - 1] == read[j - 1] ? 0 : 1)) {
      out.push_back({asked[--i], read[--j]});
    } else if (i > 0 && cost[i][j] == cost[i - 1][j] + 1) {
      out.push_back({asked[--i], 0});
    } else {
      out.push_back({0, read[--j]});
    }
  }
  return {out.rbegin(), out.rend()};
}

double Ideal(bool dash) { return dash ? 3 : 1; }
double Ideal(GapKind g) { return g == GapKind::kElement ? 1 : g == GapKind::kCharacter ? 3 : 7; }

}  // namespace

char CharacterOfElements(std::string_view elements) {
  for (char c : kReadable) {
    const char* el = MorseTable(static_cast<std::uint8_t>(c));
    if (el != nullptr && elements == el) return c;
  }
  return 0;
}

std::string NormaliseAskedText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    std::uint8_t b = static_cast<std::uint8_t>(ch);
    if (b == ' ' || b == '\t' || b == '\n' || b == '\r') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    std::uint8_t low = b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 0x20) : b;
    if (MorseTable(low) == nullptr) continue;
    out += static_cast<char>(low >= 'a' && low <= 'z' ? low - 0x20 : low);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

SendingReport CheckSending(const std::vector<TimedEdge>& edges, std::string_view askedIn) {
  SendingReport rep;
  rep.askedText = NormaliseAskedText(askedIn);
  rep.asked = !rep.askedText.empty();
  const std::vector<Expected> expected = ExpectedMarks(rep.askedText);
  const Reading r = Decode(edges, expected);
  rep.readText = r.text;
  rep.keyed = !r.marks.empty();
  if (!rep.keyed) {
    rep.accuracy = rep.asked ? 0 : 100;
    rep.timing = 0;
    rep.score = 0;
    if (rep.asked)
      for (char c : rep.askedText)
        if (c != ' ') rep.errors.push_back({SendingError::Kind::kNotKeyed, 0, std::string(1, c), "", "", ""});
    return rep;
  }
  const std::size_t n = r.marks.size();
  if (rep.asked && ((n + 1) * (expected.size() + 1) > kMaxAlignCells ||
                    (rep.askedText.size() + 1) * (rep.readText.size() + 1) > kMaxAlignCells)) {
    rep.tooLongToAlign = true;
    rep.asked = false;
  }
  const std::vector<int> map = rep.asked ? Align(r, expected) : std::vector<int>(n, -1);

  // What each mark and gap was meant to be: the mark asked it stands for,
  // else what it was read as.
  std::vector<bool> meantDash(n);
  for (std::size_t k = 0; k < n; ++k) meantDash[k] = map[k] >= 0 ? expected[map[k]].dash : r.marks[k].dash;
  std::vector<GapKind> meantGap(r.gaps.size());
  std::vector<bool> gapJudged(r.gaps.size());
  for (std::size_t k = 0; k < r.gaps.size(); ++k) {
    gapJudged[k] = map[k] >= 0 && map[k + 1] == map[k] + 1;
    meantGap[k] = gapJudged[k] ? expected[map[k]].after : r.gaps[k].gap;
  }

  // The dot length of the figures: what every mark and gap says it is (its
  // length over its meant number of dots), taken where most of them agree:
  // the mean of those within 15 % of the median, so that one kind of
  // interval timed wrong (heavy dashes, clipped dots) leaves the others as
  // the measure.
  std::vector<double> units;
  for (std::size_t k = 0; k < n; ++k) units.push_back(r.marks[k].ms / Ideal(meantDash[k]));
  for (std::size_t k = 0; k < r.gaps.size(); ++k) units.push_back(r.gaps[k].ms / Ideal(meantGap[k]));
  std::sort(units.begin(), units.end());
  const std::size_t mid = units.size() / 2;
  const double median = units.size() % 2 ? units[mid] : (units[mid - 1] + units[mid]) / 2;
  std::vector<double> agree;
  for (double u : units)
    if (u >= 0.85 * median && u <= 1.15 * median) agree.push_back(u);
  // (Edges all at one time, as a file may have them, give no length: a
  // thousandth of a millisecond keeps the figures finite.)
  const double d = std::max(agree.empty() ? median : Mean(agree), 0.001);
  rep.dotMs = d;
  rep.wpm = 1200.0 / d;

  std::vector<double> dots, dashes, gaps[3];
  double miss = 0;
  int intervals = 0;
  for (std::size_t k = 0; k < n; ++k) {
    (meantDash[k] ? dashes : dots).push_back(r.marks[k].ms / d);
    miss += std::min(1.0, std::fabs(r.marks[k].ms / (Ideal(meantDash[k]) * d) - 1));
    ++intervals;
  }
  for (std::size_t k = 0; k < r.gaps.size(); ++k) {
    gaps[static_cast<int>(meantGap[k])].push_back(r.gaps[k].ms / d);
    miss += std::min(1.0, std::fabs(r.gaps[k].ms / (Ideal(meantGap[k]) * d) - 1));
    ++intervals;
  }
  rep.dotDots = Mean(dots);
  rep.dashDots = Mean(dashes);
  rep.dashDotRatio = dots.empty() || dashes.empty() ? 0 : rep.dashDots / rep.dotDots;
  rep.elementGap = Figure(gaps[0]);
  rep.characterGap = Figure(gaps[1]);
  rep.wordGap = Figure(gaps[2]);

  // What went wrong, character by character of the text asked.
  if (rep.asked) {
    auto readChar = [&](std::size_t k) {
      return std::string(1, r.text[static_cast<std::size_t>(r.textPos[static_cast<std::size_t>(r.charOf[k])])]);
    };
    auto askedChar = [&](int j) { return std::string(1, rep.askedText[static_cast<std::size_t>(expected[j].charPos)]); };
    // Which asked character each keyed mark belongs to: its own, or for a
    // mark that stands for nothing, the character it was keyed inside or
    // run on to.
    std::vector<int> owner(n, -1);
    for (std::size_t k = 0; k < n; ++k) {
      if (map[k] >= 0) {
        owner[k] = expected[map[k]].charPos;
        continue;
      }
      int prev = -1, next = -1;
      for (std::size_t p = k; p-- > 0;)
        if (map[p] >= 0) {
          prev = static_cast<int>(p);
          break;
        }
      for (std::size_t q = k + 1; q < n; ++q)
        if (map[q] >= 0) {
          next = static_cast<int>(q);
          break;
        }
      const int prevChar = prev >= 0 ? expected[map[prev]].charPos : -1;
      const int nextChar = next >= 0 ? expected[map[next]].charPos : -1;
      if (prevChar >= 0 && prevChar == nextChar) owner[k] = prevChar;
      else if (prevChar >= 0 && k > 0 && r.gaps[k - 1].gap == GapKind::kElement) owner[k] = prevChar;
      else if (nextChar >= 0 && r.gaps[k].gap == GapKind::kElement) owner[k] = nextChar;
    }
    std::vector<bool> reported(rep.askedText.size());
    for (std::size_t c = 0; c < rep.askedText.size(); ++c) {
      if (rep.askedText[c] == ' ') continue;
      std::string keyed, read;
      int lastReadChar = -1;
      bool wrongCount = false;
      for (std::size_t j = 0; j < expected.size(); ++j)
        if (expected[j].charPos == static_cast<int>(c) &&
            std::find(map.begin(), map.end(), static_cast<int>(j)) == map.end())
          wrongCount = true;
      for (std::size_t k = 0; k < n; ++k) {
        if (owner[k] != static_cast<int>(c)) continue;
        if (map[k] < 0) wrongCount = true;
        keyed += r.marks[k].dash ? '-' : '.';
        if (r.charOf[k] != lastReadChar) {
          read += readChar(k);
          lastReadChar = r.charOf[k];
        }
      }
      const std::string meant(1, rep.askedText[c]);
      if (keyed.empty()) {
        rep.errors.push_back({SendingError::Kind::kNotKeyed, 0, meant, "", "", ""});
        reported[c] = true;
      } else if (wrongCount) {
        rep.errors.push_back({SendingError::Kind::kElementsWrong, 0, meant, "", keyed, read});
        reported[c] = true;
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (map[k] < 0) {
        if (owner[k] < 0 && (k == 0 || owner[k - 1] >= 0 || r.charOf[k - 1] != r.charOf[k]))
          rep.errors.push_back({SendingError::Kind::kExtraKeyed, 0, "", "", "", readChar(k)});
        continue;
      }
      if (reported[static_cast<std::size_t>(owner[k])]) continue;
      if (r.marks[k].dash != expected[map[k]].dash)
        rep.errors.push_back({expected[map[k]].dash ? SendingError::Kind::kDashReadAsDot : SendingError::Kind::kDotReadAsDash,
                              r.marks[k].ms / d, askedChar(map[k]), "", "", readChar(k)});
    }
    for (std::size_t k = 0; k < r.gaps.size(); ++k) {
      if (!gapJudged[k] || meantGap[k] == r.gaps[k].gap) continue;
      const GapKind meant = meantGap[k], got = r.gaps[k].gap;
      SendingError e{SendingError::Kind::kGapSplit, r.gaps[k].ms / d, askedChar(map[k]), askedChar(map[k + 1]), "", ""};
      if (meant == GapKind::kElement) {
        e.next.clear();
        e.read = readChar(k) + (got == GapKind::kWord ? " " : "") + readChar(k + 1);
      } else if (got == GapKind::kElement) {
        e.kind = SendingError::Kind::kGapJoined;
        e.read = readChar(k);
      } else if (meant == GapKind::kWord) {
        e.kind = SendingError::Kind::kWordGapShort;
        e.read = readChar(k) + readChar(k + 1);
      } else {
        e.kind = SendingError::Kind::kWordGapLong;
        e.read = readChar(k) + " " + readChar(k + 1);
      }
      rep.errors.push_back(e);
    }
    rep.aligned = AlignTexts(rep.askedText, rep.readText);
    int dist = 0;
    for (auto [a, b] : rep.aligned) dist += a != b ? 1 : 0;
    const int len = static_cast<int>(rep.askedText.size());
    rep.accuracy = static_cast<int>(std::lround(100.0 * std::max(0, len - dist) / len));
  }
  rep.timing = static_cast<int>(std::lround(100.0 * (1 - miss / intervals)));
  rep.score = static_cast<int>(std::lround(rep.accuracy * (1 - miss / intervals)));

  // The verdicts.
  if (rep.dashDotRatio > 3.5) rep.verdicts.push_back(rep.dotDots < 0.8 ? Verdict::kDotsClipped : Verdict::kDashesHeavy);
  else if (rep.dashDotRatio > 0 && rep.dashDotRatio < 2.5)
    rep.verdicts.push_back(rep.dotDots > 1.25 ? Verdict::kDotsHeavy : Verdict::kDashesLight);
  if (rep.elementGap.count > 0 && rep.elementGap.mean < 0.7) rep.verdicts.push_back(Verdict::kElementGapsShort);
  if (rep.elementGap.count > 0 && rep.elementGap.mean > 1.5) rep.verdicts.push_back(Verdict::kElementGapsLong);
  if (rep.characterGap.count > 0 && rep.characterGap.mean < 2.5) rep.verdicts.push_back(Verdict::kCharacterGapsShort);
  if (rep.characterGap.count > 0 && rep.characterGap.mean > 4.5) rep.verdicts.push_back(Verdict::kCharacterGapsLong);
  if (rep.wordGap.count > 0 && rep.wordGap.mean < 5.5) rep.verdicts.push_back(Verdict::kWordGapsShort);
  if (rep.wordGap.count > 0 && rep.wordGap.mean > 8.5) rep.verdicts.push_back(Verdict::kWordGapsLong);
  for (const IntervalFigure* f : {&rep.elementGap, &rep.characterGap, &rep.wordGap})
    if (f->count >= 3 && f->cv > 0.25) {
      rep.verdicts.push_back(Verdict::kUneven);
      break;
    }
  if (rep.verdicts.empty()) rep.verdicts.push_back(Verdict::kGood);
  return rep;
}
