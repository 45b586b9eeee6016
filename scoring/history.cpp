// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/history.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>

#include "core/settings.h"
#include "morse/timing.h"
#include "platform/append_file.h"
#include "platform/cp437.h"

namespace {

// A line has the twelve fields it always had, then the conditions and the
// material, then for a run of calls, words or a QSO the words sent and
// right, the score and the top speed; older lines end after the twelfth,
// and a line may carry more than this program knows of.
constexpr std::size_t kOldFields = 12;
constexpr std::size_t kMaterialFields = 14;
constexpr std::size_t kRunFields = 18;

// A field as the program writes a word: lower-case letters, digits and
// hyphens.
bool Word(std::string_view s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// Doubles inner quotes, which SplitFields undoes; the set and the tallies can hold a comma or a
// quote as a character.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string OneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// The fields of one CSV line (quotes as a spreadsheet writes them); false
// when a quote is left open.
bool SplitFields(std::string_view line, std::vector<std::string>& out) {
  out.clear();
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // A doubled quote inside quotes is one quote character: 1,"a,""b" gives the fields 1 and
      // a,"b.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.push_back(std::move(field));
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  out.push_back(std::move(field));
  return !quoted;
}

template <typename Int>
bool Whole(std::string_view s, Int lo, Int hi, Int& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= lo && out <= hi;
}

// A count of characters: 0 .. the most a check can count.
bool Count(std::string_view s, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  return Whole<std::int64_t>(s, lo, std::min(hi, kMaxCheckedCharacters), out);
}

// In shape a 9 stands for any digit and other characters for themselves, so 07:45 fits 99:99.
bool DigitsAt(std::string_view s, std::string_view shape) {
  if (s.size() != shape.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool digit = s[i] >= '0' && s[i] <= '9';
    if (shape[i] == '9' ? !digit : s[i] != shape[i]) return false;
  }
  return true;
}

// The byte of code page 437 whose glyph is cp, any of the 256 (the file
// writes every byte as its glyph, control range included); -1 for none.
int ByteOfGlyph(char32_t cp) {
  static const std::map<char32_t, std::uint8_t> reverse = [] {
    // Where two bytes share a glyph (byte 0 is drawn blank), the printable
    // one wins.
    std::map<char32_t, std::uint8_t> m;
    for (int b = 0x20; b < 0x7F; ++b) m.emplace(static_cast<char32_t>(b), static_cast<std::uint8_t>(b));
    for (int b = 0x7F; b < 0x100; ++b) m.emplace(plat::Cp437Glyph(static_cast<std::uint8_t>(b)), static_cast<std::uint8_t>(b));
    for (int b = 0; b < 0x20; ++b) m.emplace(plat::Cp437Glyph(static_cast<std::uint8_t>(b)), static_cast<std::uint8_t>(b));
    return m;
  }();
  auto it = reverse.find(cp);
  return it == reverse.end() ? -1 : it->second;
}

// One UTF-8 character of text from position i as a code page 437 byte.
bool TakeCharacter(std::string_view text, std::size_t& i, std::uint8_t& out) {
  auto b = static_cast<unsigned char>(text[i]);
  // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes; a stray
  // continuation byte gives 0 and fails.
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > text.size()) return false;
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return false;
    // Six bits come from each further byte: 0xC3 0x84 gives (3 << 6) | 4 = 196.
    cp = (cp << 6) | (c & 0x3F);
  }
  int byte = ByteOfGlyph(cp);
  if (byte < 0) return false;
  out = static_cast<std::uint8_t>(byte);
  i += len;
  return true;
}

// Every character of a field written by Glyphs, or false.
bool FromGlyphs(std::string_view text, std::string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint8_t b = 0;
    if (!TakeCharacter(text, i, b)) return false;
    out.push_back(static_cast<char>(b));
  }
  return true;
}

// "a25/24 b25/22": each character sent, then sent/correct, then a space.
bool ParseTallies(std::string_view text, std::vector<CharTally>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    CharTally t;
    if (!TakeCharacter(text, i, t.ch)) return false;
    std::size_t slash = text.find('/', i);
    std::size_t end = text.find(' ', i);
    if (slash == std::string_view::npos || end == std::string_view::npos || slash > end) return false;
    if (!Count(text.substr(i, slash - i), 1, kMaxCheckedCharacters, t.sent) ||
        !Count(text.substr(slash + 1, end - slash - 1), 0, t.sent, t.correct)) {
      return false;
    }
    out.push_back(t);
    i = end + 1;
  }
  return true;
}

}  // namespace

double CharacterWpm(int dotMs) { return CharacterWpmOf(dotMs); }

double EffectiveWpm(int dotMs, int spacing) { return dotMs > 0 ? EffectiveWpmOf(ProgramTiming(dotMs, spacing)) : 0.0; }

double RecordEffectiveWpm(const CheckRecord& r) {
  return r.effectiveWpm >= 0 ? r.effectiveWpm : EffectiveWpm(r.dotMs, r.spacing);
}

CheckRecord RecordOf(const CopyScore& score, int cpm, int dotMs, int spacing, std::string_view set, int lesson) {
  CheckRecord r;
  r.cpm = cpm;
  r.dotMs = dotMs;
  r.spacing = spacing;
  r.lesson = lesson;
  r.set = std::string(set);
  r.sent = score.sent;
  r.correct = score.correct;
  // Going up by byte keeps chars sorted. Bytes not sent are left out, and ParseTallies refuses a
  // sent count of 0.
  for (int b = 0; b < 256; ++b) {
    if (score.sentOf[static_cast<std::size_t>(b)] > 0) {
      r.chars.push_back({static_cast<std::uint8_t>(b), score.sentOf[static_cast<std::size_t>(b)],
                         score.correctOf[static_cast<std::size_t>(b)]});
    }
  }
  return r;
}

void StampNow(CheckRecord& r) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char date[16], time[8];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  std::strftime(time, sizeof time, "%H:%M", &tm);
  r.date = date;
  r.time = time;
}

bool IsRunMaterial(std::string_view material) {
  return material == "calls" || material == "words" || material == "qso";
}

std::string FormatRecord(const CheckRecord& r) {
  std::string tallies;
  for (const CharTally& t : r.chars) {
    tallies += plat::Cp437ToUtf8(std::string(1, static_cast<char>(t.ch)));
    tallies += std::to_string(t.sent) + "/" + std::to_string(t.correct) + " ";
  }
  int accuracy = r.sent > 0 ? static_cast<int>((200LL * r.correct + r.sent) / (2LL * r.sent)) : 100;
  return r.date + "," + r.time + "," + std::to_string(r.cpm) + "," + OneDecimal(CharacterWpm(r.dotMs)) + "," +
         OneDecimal(RecordEffectiveWpm(r)) + "," + std::to_string(r.spacing) + "," +
         std::to_string(r.lesson) + "," + Quoted(plat::Cp437ToUtf8(r.set)) + "," + std::to_string(r.sent) + "," +
         std::to_string(r.correct) + "," + std::to_string(accuracy) + "," + Quoted(tallies) + "," +
         (r.conditions.empty() ? std::string("clean") : r.conditions) + "," +
         (r.material.empty() ? std::string("text") : r.material) +
         (!IsRunMaterial(r.material) ? std::string()
                                     : "," + std::to_string(r.wordsSent) + "," + std::to_string(r.wordsRight) + "," +
                                           std::to_string(r.score) + "," + std::to_string(r.topCpm));
}

bool ParseRecord(std::string_view line, CheckRecord& out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string> f;
  if (!SplitFields(line, f) || f.size() < kOldFields) return false;
  CheckRecord r;
  int accuracy = 0;
  if (!DigitsAt(f[0], "9999-99-99") || !DigitsAt(f[1], "99:99")) return false;
  r.date = f[0];
  r.time = f[1];
  if (!Whole(f[2], 10, 250, r.cpm) || !Whole(f[5], 0, 30, r.spacing) || !Whole(f[6], 0, 40, r.lesson) ||
      !Count(f[8], 0, kMaxCheckedCharacters, r.sent) || !Count(f[9], 0, r.sent, r.correct) ||
      !Whole(f[10], 0, 100, accuracy) ||
      !ParseTallies(f[11], r.chars)) {
    return false;
  }
  if (!FromGlyphs(f[7], r.set)) return false;
  if (f.size() > 12) {
    if (!Word(f[12])) return false;
    r.conditions = f[12];
  }
  if (f.size() > 13) {
    if (!Word(f[13])) return false;
    r.material = f[13];
    int* const numbers[] = {&r.wordsSent, &r.wordsRight, &r.score, &r.topCpm};
    for (std::size_t k = kMaterialFields; k < kRunFields && k < f.size(); ++k) {
      int& into = *numbers[k - kMaterialFields];
      // Words right are no more than words sent; the top speed is a speed.
      const int hi = k == kMaterialFields + 1 ? r.wordsSent : k == kRunFields - 1 ? 250 : 1 << 30;
      if (!Whole(f[k], 0, hi, into)) return false;
    }
  }
  // The dot length is not stored: it follows from the speed.
  r.dotMs = DeriveDotMs(static_cast<std::int16_t>(r.cpm));
  // The effective speed as written, which the timing of the gaps decided.
  double effective = 0;
  auto [end, ec] = std::from_chars(f[4].data(), f[4].data() + f[4].size(), effective);
  if (ec == std::errc() && end == f[4].data() + f[4].size() && effective > 0 && effective < 1000) {
    r.effectiveWpm = effective;
  }
  out = std::move(r);
  return true;
}

bool AppendRecord(const std::string& path, const CheckRecord& r, std::string& why) {
  return plat::AppendLine(path, kHistoryHeader, FormatRecord(r), why);
}

plat::Appended AppendRecord(const std::string& path, const CheckRecord& r, std::string& why,
                            const plat::AppendWait& wait) {
  return plat::AppendLineWaiting(path, kHistoryHeader, FormatRecord(r), why, wait);
}

HistoryRead ReadHistory(const std::string& path, std::size_t tailBytes) {
  HistoryRead h;
  bool cut = false;
  std::optional<std::string> data = plat::ReadFileTail(path, tailBytes, cut);
  if (!data) return h;
  h.found = true;
  h.older = cut;
  std::string_view rest = *data;
  // A read that starts inside the file starts inside a line: that part is
  // not a record.
  if (cut) {
    std::size_t nl = rest.find('\n');
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  bool first = !cut;
  // Cutting at LF without looking at quotes works because control bytes are written as glyphs, so
  // a set or a tally holds no raw line end.
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (first && line.substr(0, 5) == "date,") {
      first = false;
      continue;
    }
    first = false;
    if (line.empty() || line == "\r") continue;
    CheckRecord r;
    if (ParseRecord(line, r)) h.records.push_back(std::move(r));
    else ++h.skipped;
  }
  return h;
}

// ch indexes a table of 256 slots directly, so the result comes out in byte order without sorting.
// Characters with nothing sent are dropped, so callers may divide by sent.
std::vector<CharTally> SumTallies(const std::vector<CheckRecord>& records) {
  std::vector<CharTally> sum(256);
  for (int b = 0; b < 256; ++b) sum[static_cast<std::size_t>(b)].ch = static_cast<std::uint8_t>(b);
  for (const CheckRecord& r : records) {
    for (const CharTally& t : r.chars) {
      sum[t.ch].sent += t.sent;
      sum[t.ch].correct += t.correct;
    }
  }
  std::vector<CharTally> out;
  for (const CharTally& t : sum) {
    if (t.sent > 0) out.push_back(t);
  }
  return out;
}

bool LessAccurate(const CharTally& a, const CharTally& b) {
  // correct/sent against correct/sent, cross-multiplied: each product may
  // pass 64 bits.
  __extension__ typedef __int128 Wide;
  return static_cast<Wide>(a.correct) * b.sent < static_cast<Wide>(b.correct) * a.sent;
}
