// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "platform/append_file.h"
#include "platform/cp437.h"
#include "scoring/copy_score.h"
#include "scoring/history.h"
#include "scoring/lesson_advance.h"
#include "training/charset_menu.h"
#include "training/callsigns.h"

namespace {

// The most a check reads of each text; the history takes no count beyond it.
constexpr std::size_t kMaxInput = static_cast<std::size_t>(kMaxCheckedCharacters);
constexpr int kExitUsage = 1;
constexpr int kExitUnreadable = 2;
constexpr int kExitNotText = 3;
constexpr int kExitNotSaved = 4;
constexpr int kExitEmptyCopy = 5;
constexpr int kColumns = 78;

// A file read whole, or the reason it could not be; nullopt after printing
// that reason.
std::optional<std::string> ReadInput(const char* path, int& code) {
  bool cut = false;
  // Cleared first, so that a value left by an earlier call is not reported; if it is still 0 after
  // a failure, the message says "not a regular file".
  errno = 0;
  // One byte more than the limit is asked for, so a file of exactly 16 MB passes while a larger
  // one can be told apart.
  std::optional<std::string> data = plat::ReadFileTail(path, kMaxInput + 1, cut);
  if (!data) {
    std::fprintf(stderr, "zeltran: cannot read %s: %s\n", path, errno != 0 ? std::strerror(errno) : "not a regular file");
    code = kExitUnreadable;
    return std::nullopt;
  }
  if (cut || data->size() > kMaxInput) {
    std::fprintf(stderr, "zeltran: %s is larger than %zu MB: not a copy to check\n", path, kMaxInput >> 20);
    code = kExitNotText;
    return std::nullopt;
  }
  if (data->find('\0') != std::string::npos) {
    std::fprintf(stderr, "zeltran: %s is not a text file (it holds NUL bytes)\n", path);
    code = kExitNotText;
    return std::nullopt;
  }
  return data;
}

bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// Text as the program keeps it: a file in UTF-8 (what an editor writes) is
// converted; anything else is taken as code page 437 bytes, as the
// program's own files are.
std::string AsCp437(const std::string& text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // A lone 0x82 from a code page 437 file matches no UTF-8 lead byte, so the text fails ValidUtf8
  // and its bytes stay as they are. Pure ASCII is the same in both encodings.
  return !ascii && ValidUtf8(text) ? plat::Utf8ToCp437(text) : text;
}

std::string Glyph(std::uint8_t b) { return plat::Cp437ToUtf8(std::string(1, static_cast<char>(b))); }

// The alignment as three text lines a row: what was sent, what was copied,
// and a mark under every difference (x wrong, - missed, + extra).
void PrintAlignment(const CopyScore& s) {
  std::string sent, copy, marks;
  // Counts characters, not bytes, because Glyph may return several bytes of UTF-8 for one column.
  std::size_t used = 0;
  auto flush = [&] {
    if (used == 0) return;
    std::printf("sent  %s\ncopy  %s\n      %s\n", sent.c_str(), copy.c_str(), marks.c_str());
    sent.clear(), copy.clear(), marks.clear();
    used = 0;
  };
  for (const AlignedGroup& g : s.groups) {
    // The labels take 6 of the 78 columns. Groups of five fill 5 + 11 * 6 = 71 of the other 72,
    // and a thirteenth would need 77, so it starts a new row. A group longer than 72 gets a row of
    // its own, uncut.
    if (used > 0 && used + 1 + g.size() > kColumns - 6) flush();
    if (used > 0) {
      sent += ' ', copy += ' ', marks += ' ';
      ++used;
    }
    for (const AlignedChar& c : g) {
      sent += c.mark == CopyMark::kExtra ? std::string(".") : Glyph(c.sent);
      copy += c.mark == CopyMark::kMissed ? std::string("-") : Glyph(c.copied);
      marks += c.mark == CopyMark::kCorrect ? ' ' : c.mark == CopyMark::kWrong ? 'x' : c.mark == CopyMark::kMissed ? '-' : '+';
      ++used;
    }
  }
  flush();
}

// Accepts a decimal number from lo to hi with nothing after it: "25x" fails because end stops at
// the x, an empty text because end never moves. On failure out is left alone.
bool Whole(const char* text, int lo, int hi, int& out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int RunCheckCommand(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: zeltran --check SENT COPY [--cpm N [--spacing S] [--lesson N]]\n");
    return kExitUsage;
  }
  int cpm = 0, spacing = 0, lesson = 0;
  for (int i = 2; i < argc; i += 2) {
    const bool valued = i + 1 < argc;
    bool ok = false;
    if (valued && std::strcmp(argv[i], "--cpm") == 0) ok = Whole(argv[i + 1], 10, 250, cpm);
    else if (valued && std::strcmp(argv[i], "--spacing") == 0) ok = Whole(argv[i + 1], 0, 30, spacing);
    else if (valued && std::strcmp(argv[i], "--lesson") == 0) ok = Whole(argv[i + 1], 1, static_cast<int>(LessonOrder.size()), lesson);
    if (!ok) {
      std::fprintf(stderr, "zeltran: --check takes --cpm 10..250, --spacing 0..30 and --lesson 1..40, not %s%s%s\n",
                   argv[i], i + 1 < argc ? " " : "", i + 1 < argc ? argv[i + 1] : "");
      return kExitUsage;
    }
  }
  int code = 0;
  std::optional<std::string> sent = ReadInput(argv[0], code);
  if (!sent) return code;
  std::optional<std::string> copy = ReadInput(argv[1], code);
  if (!copy) return code;
  std::string copied = AsCp437(*copy);
  // As on the screen, a copy with nothing in it is no check: it scores
  // nothing and adds nothing to the history (a 0 % there would only be
  // the wrong file named, or a page not typed in yet).
  if (SplitGroups(copied).empty()) {
    std::fprintf(stderr, "zeltran: No copy checked: %s holds no characters.\n", argv[1]);
    return kExitEmptyCopy;
  }
  const std::string key = AsCp437(*sent);
  // The lesson the key is of: the one named, which the key's characters
  // must all belong to; else the one whose set the key's characters are,
  // every one of them (a key of `--render --groups --lesson N` is).
  std::string keySet;
  for (std::string_view g : SplitGroups(key)) {
    for (char c : g) {
      if (keySet.find(c) == std::string::npos) keySet.push_back(c);
    }
  }
  std::sort(keySet.begin(), keySet.end(), [](char a, char b) { return LessonOrder.find(a) < LessonOrder.find(b); });
  if (lesson > 0) {
    const std::string_view set = LessonOrder.substr(0, static_cast<std::size_t>(lesson));
    for (char c : keySet) {
      if (set.find(c) == std::string_view::npos) {
        std::fprintf(stderr, "zeltran: %s is not a key of lesson %d: it holds %s\n", argv[0], lesson, Glyph(static_cast<std::uint8_t>(c)).c_str());
        return kExitUsage;
      }
    }
  } else {
    lesson = LessonOfSet(keySet);
  }
  CopyScore s = ScoreCopy(key, copied);
  PrintAlignment(s);
  if (s.extra > 0) {
    std::printf("%d of %d right, %d extra: %d %% (%d wrong, %d missed).\n", s.correct, s.sent, s.extra,
                AccuracyPercent(s), s.wrong, s.missed);
  } else {
    std::printf("%d of %d right: %d %% (%d wrong, %d missed).\n", s.correct, s.sent, AccuracyPercent(s), s.wrong,
                s.missed);
  }
  // Whole words beside the characters, for a key of calls, words or a QSO;
  // a key of five-character groups is scored by its characters, as always
  // (a group that reads as a call counts as a call).
  const std::vector<std::string_view> sentWords = SplitGroups(key);
  const bool notGroups = std::any_of(sentWords.begin(), sentWords.end(), [](std::string_view w) {
    std::string upper(w);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return w.size() != 5 || IsCallsignShape(upper);
  });
  if (notGroups) {
    const WordTally w = CountWords(s);
    std::printf("%d of %d words right (%d %%), %d extra.\n", w.right, w.sent, WordAccuracyPercent(w), w.extra);
  }
  std::vector<Confusion> top = TopConfusions(s, 8);
  if (!top.empty()) {
    std::printf("Most often wrong:");
    for (std::size_t k = 0; k < top.size(); ++k) {
      std::string what = top[k].copied == 0 ? "missed" : "copied as " + Glyph(top[k].copied);
      std::printf("%s %s %s (%d)", k == 0 ? "" : ",", Glyph(top[k].sent).c_str(), what.c_str(), top[k].count);
    }
    std::printf(".\n");
  }
  if (cpm > 0) {
    auto dot = DeriveDotMs(static_cast<std::int16_t>(cpm));
    CheckRecord r = RecordOf(s, cpm, dot, spacing, "", lesson);
    // A lesson's key is of random groups from its set; any other key is a
    // file of the learner's, whose characters stand for the set.
    r.material = lesson > 0 ? "groups" : "file";
    if (lesson > 0) r.set = std::string(LessonOrder.substr(0, static_cast<std::size_t>(lesson)));
    else for (const CharTally& t : r.chars) r.set.push_back(static_cast<char>(t.ch));
    StampNow(r);
    std::string why;
    plat::Appended added = AppendRecord(kHistoryFile, r, why, [](int waitedMs) {
      if (waitedMs == 0) {
        std::fprintf(stderr, "zeltran: %s is in use by another program: waiting up to %d s\n", kHistoryFile,
                     plat::kAppendWaitMs / 1000);
      }
      return plat::SleepBetweenTries(waitedMs);
    });
    if (added == plat::Appended::kInUse) {
      std::fprintf(stderr, "zeltran: history in use by another program: this check was not recorded\n");
      return kExitNotSaved;
    }
    if (added != plat::Appended::kYes) {
      std::fprintf(stderr, "zeltran: not added to %s: %s\n", kHistoryFile, why.c_str());
      return kExitNotSaved;
    }
    std::printf("Added to %s.\n", kHistoryFile);
  }
  return 0;
}

int RunStatsCommand(int argc, char**) {
  if (argc > 0) {
    std::fprintf(stderr, "Usage: zeltran --stats\n");
    return kExitUsage;
  }
  HistoryRead h = ReadHistory(kHistoryFile);
  if (!h.found) {
    std::fprintf(stderr, "zeltran: no readable %s in this folder: check a copy first (Alt-C, or zeltran --check)\n",
                 kHistoryFile);
    return kExitUnreadable;
  }
  std::printf("%zu check%s in %s%s", h.records.size(), h.records.size() == 1 ? "" : "s", kHistoryFile,
              h.older ? " (its last 4 MB)" : "");
  if (h.skipped > 0) {
    std::printf(", %d line%s passed over (damaged or not a check)", h.skipped, h.skipped == 1 ? "" : "s");
  }
  std::printf(".\n");
  auto table = [](const std::vector<CheckRecord>& records) {
    std::vector<CharTally> all = SumTallies(records);
    std::stable_sort(all.begin(), all.end(), LessAccurate);
    if (all.empty()) return;
    std::printf("char     sent  correct  accuracy\n");
    for (const CharTally& t : all) {
      std::printf("%s   %8lld %8lld %8d %%\n", Glyph(t.ch).c_str(), static_cast<long long>(t.sent),
                  static_cast<long long>(t.correct), static_cast<int>((200 * t.correct + t.sent) / (2 * t.sent)));
    }
  };
  table(h.records);
  // Checks of runs heard in band conditions: the table again for each, the
  // clean ones first, then in the order they first came.
  std::vector<std::string> names = {"clean"};
  for (const CheckRecord& r : h.records)
    if (std::find(names.begin(), names.end(), r.conditions) == names.end()) names.push_back(r.conditions);
  if (names.size() == 1) return 0;
  for (const std::string& name : names) {
    std::vector<CheckRecord> these;
    std::int64_t sent = 0, correct = 0;
    for (const CheckRecord& r : h.records)
      if (r.conditions == name) these.push_back(r), sent += r.sent, correct += r.correct;
    if (these.empty()) continue;
    std::printf("\nIn %s conditions: %zu check%s", name.c_str(), these.size(), these.size() == 1 ? "" : "s");
    if (sent > 0) std::printf(", %lld %%", static_cast<long long>((200 * correct + sent) / (2 * sent)));
    std::printf(".\n");
    table(these);
  }
  return 0;
}
