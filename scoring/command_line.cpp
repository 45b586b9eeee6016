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

namespace {

// The most a check reads of each text; the history takes no count beyond it.
constexpr std::size_t kMaxInput = static_cast<std::size_t>(kMaxCheckedCharacters);
constexpr int kExitUsage = 1;
constexpr int kExitUnreadable = 2;
constexpr int kExitNotText = 3;
constexpr int kExitNotSaved = 4;
constexpr int kColumns = 78;

// A file read whole, or the reason it could not be; nullopt after printing
// that reason.
std::optional<std::string> ReadInput(const char* path, int& code) {
  bool cut = false;
  errno = 0;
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
  return !ascii && ValidUtf8(text) ? plat::Utf8ToCp437(text) : text;
}

std::string Glyph(std::uint8_t b) { return plat::Cp437ToUtf8(std::string(1, static_cast<char>(b))); }

// The alignment as three text lines a row: what was sent, what was copied,
// and a mark under every difference (x wrong, - missed, + extra).
void PrintAlignment(const CopyScore& s) {
  std::string sent, copy, marks;
  std::size_t used = 0;
  auto flush = [&] {
    if (used == 0) return;
    std::printf("sent  %s\ncopy  %s\n      %s\n", sent.c_str(), copy.c_str(), marks.c_str());
    sent.clear(), copy.clear(), marks.clear();
    used = 0;
  };
  for (const AlignedGroup& g : s.groups) {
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
    std::fprintf(stderr, "Usage: zeltran --check SENT COPY [--cpm N [--spacing S]]\n");
    return kExitUsage;
  }
  int cpm = 0, spacing = 0;
  for (int i = 2; i < argc; i += 2) {
    bool known = (std::strcmp(argv[i], "--cpm") == 0 || std::strcmp(argv[i], "--spacing") == 0) && i + 1 < argc;
    bool ok = known && (argv[i][2] == 'c' ? Whole(argv[i + 1], 10, 250, cpm) : Whole(argv[i + 1], 0, 30, spacing));
    if (!ok) {
      std::fprintf(stderr, "zeltran: --check takes --cpm 10..250 and --spacing 0..30, not %s%s%s\n", argv[i],
                   i + 1 < argc ? " " : "", i + 1 < argc ? argv[i + 1] : "");
      return kExitUsage;
    }
  }
  int code = 0;
  std::optional<std::string> sent = ReadInput(argv[0], code);
  if (!sent) return code;
  std::optional<std::string> copy = ReadInput(argv[1], code);
  if (!copy) return code;
  CopyScore s = ScoreCopy(AsCp437(*sent), AsCp437(*copy));
  PrintAlignment(s);
  std::printf("%d of %d characters right (%d %%): %d wrong, %d missed, %d extra.\n", s.correct, s.sent,
              AccuracyPercent(s), s.wrong, s.missed, s.extra);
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
    CheckRecord r = RecordOf(s, cpm, dot, spacing, "", 0);
    // The set is not known here: the characters sent stand for it.
    for (const CharTally& t : r.chars) r.set.push_back(static_cast<char>(t.ch));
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
  std::vector<CharTally> all = SumTallies(h.records);
  std::stable_sort(all.begin(), all.end(), LessAccurate);
  if (all.empty()) return 0;
  std::printf("char     sent  correct  accuracy\n");
  for (const CharTally& t : all) {
    std::printf("%s   %8lld %8lld %8d %%\n", Glyph(t.ch).c_str(), static_cast<long long>(t.sent),
                static_cast<long long>(t.correct), static_cast<int>((200 * t.correct + t.sent) / (2 * t.sent)));
  }
  return 0;
}
