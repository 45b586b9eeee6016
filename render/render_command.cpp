// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/render_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "core/learning_options.h"
#include "core/settings.h"
#include "morse/timing.h"
#include "platform/cp437.h"
#include "platform/random.h"
#include "platform/files.h"
#include "render/argument_texts.h"
#include "render/audio_file.h"
#include "render/copy_material.h"
#include "render/groups.h"
#include "render/morse_audio.h"
#include "render/progress.h"
#include "render/render_texts.h"
#include "render/text_input.h"
#include "render/text_pass.h"
#include "scoring/copy_texts.h"
#include "scoring/sound_texts.h"
#include "scoring/drill.h"
#include "scoring/band_texts.h"
#include "training/charset_menu.h"

namespace {

// 2 is for a text, a file or a write that failed; 1, below, is for a command line that is refused.
constexpr int kExitFailed = 2;
constexpr int kExitUsage = 1;

// What the command line asked for. An optional, or a "given" flag, is used where the code must
// tell a value that was asked for from a default, to refuse clashing options or to lay a value
// over a preset.
struct Options {
  std::optional<std::string> input;  // "-" or none: standard input
  std::string output;
  std::optional<std::string> key;
  int cpm = DefaultSettings().cpm;
  int toneHz = DefaultSettings().toneHz;
  int spacing = DefaultSettings().spacing;
  int rate = 48000;
  audio::Wave wave = audio::Wave::Sine;
  TextEncoding encoding = TextEncoding::Utf8;
  bool strict = false;
  int groups = 0;
  // Calls, words or QSOs instead of groups.
  int calls = 0, words = 0, qsos = 0;
  std::optional<std::string> set;
  std::optional<int> lesson;
  std::optional<std::uint64_t> seed;
  bool freeDraw = false;  // the groups' characters each drawn on its own
  bool drill = false;     // weak characters (PROGRESS.CSV here) drawn more often
  bool help = false;
  // Speeds in words per minute, and the timing of the gaps.
  bool cpmGiven = false, spacingGiven = false;
  std::optional<int> wpm, effective;
  bool standardTiming = false;
  // Band conditions: a preset, then each part given on its own over it.
  int bandPreset = 0;
  std::optional<double> snrDb, qsbHz;
  std::optional<int> qrnLevel, qrmStations, bandwidthHz;
  bool flutter = false;
};

// Needs a bandPreset that is a real index; Parse stops on a name it cannot find, so the negative
// result never comes here. --flutter can only switch flutter on: nothing given on the command line
// takes it out of a preset.
audio::BandConditions BandOf(const Options& o) {
  audio::BandConditions c = audio::BandPresetAt(o.bandPreset).conditions;
  if (o.snrDb) {
    // A signal-to-noise ratio asks for noise, so --snr switches it on even over a preset that has
    // none.
    c.noise = true;
    c.snrDb = *o.snrDb;
  }
  if (o.qsbHz) c.qsbHz = *o.qsbHz;
  if (o.flutter) c.flutter = true;
  if (o.qrnLevel) c.qrnLevel = *o.qrnLevel;
  if (o.qrmStations) c.qrmStations = *o.qrmStations;
  if (o.bandwidthHz) c.bandwidthHz = *o.bandwidthHz;
  return c;
}

// Numbers from kFirstArgumentText on belong to the argument texts, the lower ones to the render
// texts, so the two blocks must not overlap.
void Say(int text, const std::string& detail = "") {
  std::string line = "zeltran: " + (text >= kFirstArgumentText ? ArgumentTextFor(text) : Text(text));
  if (!detail.empty()) line += " " + detail;
  std::fprintf(stderr, "%s\n", line.c_str());
}

// These texts are held in code page 437 and turned into UTF-8 here; detail is added as it is, so
// it must be UTF-8 already.
void Say(CopyText text, const std::string& detail = "") {
  std::string line = "zeltran: " + plat::Cp437ToUtf8(Text(text));
  if (!detail.empty()) line += " " + detail;
  std::fprintf(stderr, "%s\n", line.c_str());
}

void Say(SoundText text, const std::string& detail = "", std::initializer_list<std::string> values = {}) {
  std::string line = "zeltran: " + plat::Cp437ToUtf8(Text(text, values));
  if (!detail.empty()) line += " " + detail;
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::string OneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// The gaps of the render: the program's own timing, its spacing set
// nearest an effective speed asked for, or the standard timing with the
// effective speed as asked.
MorseTiming TimingOf(const Options& o, int dotMs, int& spacing) {
  const int effective = o.effective.value_or(0);
  // An effective speed at or above the character speed cannot be reached by stretching gaps, so it
  // counts as none: the standard timing is then given 0, and the program's timing a spacing of 0.
  const bool slower = effective > 0 && effective < CharacterWpmOf(dotMs);
  if (o.standardTiming) return StandardTiming(dotMs, spacing, slower ? effective : 0);
  // Written back to the caller's spacing, which is also what the message about the speeds shows.
  if (o.effective) spacing = slower ? SpacingForEffectiveWpm(dotMs, effective) : 0;
  return ProgramTiming(dotMs, spacing);
}

void SayBand(BandText text, const std::string& detail) {
  std::fprintf(stderr, "zeltran: %s %s\n", plat::Cp437ToUtf8(Text(text)).c_str(), detail.c_str());
}

// A decimal number such as -3, 0.25 or 12.5, whole and finite.
std::optional<double> DecimalNumber(const std::string& s) {
  // The test of characters keeps out forms strtod would take, such as "1e3", "inf" or "0x10"; the
  // test of end then refuses what is left over, as in "1-2", and a lone "-".
  if (s.empty() || s.size() > 18) return std::nullopt;
  for (char c : s)
    if ((c < '0' || c > '9') && c != '-' && c != '.') return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Takes digits only, so a sign makes it "not a number": "-5" gives nullopt, not a value below the
// range.
std::optional<long long> WholeNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  // A number too long for the type is past every range, not "not a number".
  const std::size_t digits = s.size() - std::min(s.find_first_not_of('0'), s.size() - 1);
  // Leading zeros are not counted: "007" has 3 - 2 = 1 digit, and "000" also 1, as the position is
  // held to the last character. Eighteen digits always fit a long long; more give its maximum,
  // which the callers' range checks then refuse.
  if (digits > 18) return std::numeric_limits<long long>::max();
  return std::strtoll(s.c_str(), nullptr, 10);
}

// Parses the command line; prints the reason and returns false on a fault.
bool Parse(int argc, char** argv, Options& o) {
  // Writes into only when the value is a number within lo to hi, both included; otherwise it says
  // why and the caller gives up the parse.
  auto number = [&](const std::string& name, const std::string& value, long long lo, long long hi, int rangeText,
                    int& into) {
    auto v = WholeNumber(value);
    if (!v) {
      Say(kTextNotANumber, name + " " + value);
      return false;
    }
    if (*v < lo || *v > hi) {
      Say(rangeText, value);
      return false;
    }
    into = static_cast<int>(*v);
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The word that chose this mode may stand anywhere among the options.
    if (arg == "--render") continue;
    // A lone "-" is an input (standard input), not an option; an empty argument is taken as a name
    // too, and arg[0] is read only after it has been ruled out.
    if (arg == "-" || arg.empty() || arg[0] != '-') {
      if (o.input) {
        Say(kTextTooManyInputs, arg);
        return false;
      }
      o.input = arg;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only long options are split, at the first "=": "--cpm=80" gives --cpm and 80, and a value
    // may hold further "=" signs. "-o=x" stays whole and ends as an unknown option.
    if (arg.rfind("--", 0) == 0) {
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
    }
    // A flag given a value is no match: "--strict=1" falls through to the unknown options.
    auto flag = [&](const char* n) { return name == n && !inlineValue; };
    if (flag("--cp437")) {
      o.encoding = TextEncoding::Cp437;
      continue;
    }
    if (flag("--strict")) {
      o.strict = true;
      continue;
    }
    if (flag("--standard-timing")) {
      o.standardTiming = true;
      continue;
    }
    if (flag("--free")) {
      o.freeDraw = true;
      continue;
    }
    if (flag("--drill")) {
      o.drill = true;
      continue;
    }
    if (flag("--flutter")) {
      o.flutter = true;
      continue;
    }
    if (flag("--help") || flag("-h")) {
      o.help = true;
      continue;
    }
    // The options that take a value. A name added here needs a branch in the chain below as well,
    // or its value would be taken and ignored.
    static const char* const kValued[] = {"-o", "--output", "--cpm", "--tone", "--spacing", "--rate", "--wave",
                                          "--groups", "--set", "--lesson", "--key", "--seed",
                                          "--wpm", "--effective", "--calls", "--words", "--qso",
                                          "--band", "--snr", "--qsb", "--qrn", "--qrm", "--bandwidth"};
    bool valued = false;
    for (const char* v : kValued) valued = valued || name == v;
    if (!valued) {
      Say(kTextUnknownOption, arg);
      return false;
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < argc) {
      // The next argument is the value whatever it begins with, which lets "--snr -3" through.
      // Moving i on keeps it from being read again as an option or an input.
      value = argv[++i];
    } else {
      Say(kTextMissingValue, name);
      return false;
    }
    // An option given more than once keeps its last value, since each branch overwrites what was
    // there.
    if (name == "-o" || name == "--output") {
      o.output = value;
    } else if (name == "--cpm") {
      if (!number(name, value, 10, 250, kTextSpeedRange, o.cpm)) return false;
      o.cpmGiven = true;
    } else if (name == "--wpm" || name == "--effective") {
      // Checked here and not through number(), because the range texts are of another type than
      // the int it takes.
      auto v = WholeNumber(value);
      if (!v) {
        Say(kTextNotANumber, name + " " + value);
        return false;
      }
      if (*v < kMinWpm || *v > kMaxWpm) {
        Say(name == "--wpm" ? SoundText::kWpmRange : SoundText::kEffectiveRange, value);
        return false;
      }
      (name == "--wpm" ? o.wpm : o.effective) = static_cast<int>(*v);
    } else if (name == "--tone") {
      if (!number(name, value, 50, 10000, kTextToneRange, o.toneHz)) return false;
    } else if (name == "--spacing") {
      if (!number(name, value, 0, 30, kTextSpacingRange, o.spacing)) return false;
      o.spacingGiven = true;
    } else if (name == "--rate") {
      if (!number(name, value, 8000, 192000, kTextRateRange, o.rate)) return false;
    } else if (name == "--groups") {
      if (!number(name, value, 1, 32767, kTextGroupsRange, o.groups)) return false;
    } else if (name == "--calls" || name == "--words" || name == "--qso") {
      auto v = WholeNumber(value);
      if (!v) {
        Say(kTextNotANumber, name + " " + value);
        return false;
      }
      if (*v < 1 || *v > 32767) {
        Say(CopyText::kRenderCountRange, value);
        return false;
      }
      (name == "--calls" ? o.calls : name == "--words" ? o.words : o.qsos) = static_cast<int>(*v);
    } else if (name == "--lesson") {
      int n = 0;
      // The upper end is the length of the lesson order, so the lesson can later be cut from it
      // without a further check.
      if (!number(name, value, 1, static_cast<long long>(LessonOrder.size()), kTextLessonRange40, n)) return false;
      o.lesson = n;
    } else if (name == "--seed") {
      // Any number the generator takes: 0 to 2^64 - 1.
      const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
      // Checked before the conversion because strtoull takes signs and leading blanks: "-1" would
      // come out as the largest seed.
      if (!digits) {
        Say(kTextNotANumber, name + " " + value);
        return false;
      }
      // strtoull sets errno only when the number is too large and never clears it, so an older
      // error would be taken for this one.
      errno = 0;
      const unsigned long long v = std::strtoull(value.c_str(), nullptr, 10);
      if (errno == ERANGE) {
        Say(kTextSeedRange, value);
        return false;
      }
      o.seed = static_cast<std::uint64_t>(v);
    } else if (name == "--wave") {
      if (value == "sine") o.wave = audio::Wave::Sine;
      else if (value == "square" || value == "speaker") o.wave = audio::Wave::Square;
      else if (value == "staircase" || value == "dac") o.wave = audio::Wave::Staircase;
      else {
        Say(kTextUnknownWave, value);
        return false;
      }
    } else if (name == "--band") {
      o.bandPreset = audio::FindBandPreset(value);
      // A negative index is left in o here, which is harmless only because the parse fails and the
      // options are not used.
      if (o.bandPreset < 0) {
        SayBand(BandText::kUnknownBand, value);
        return false;
      }
    } else if (name == "--snr" || name == "--qsb") {
      auto v = DecimalNumber(value);
      if (!v) {
        Say(kTextNotANumber, name + " " + value);
        return false;
      }
      const bool snr = name == "--snr";
      if (snr ? (*v < kMinSnrDb || *v > kMaxSnrDb) : (*v < kMinQsbHz || *v > kMaxQsbHz)) {
        SayBand(snr ? BandText::kSnrRange : BandText::kQsbRange, value);
        return false;
      }
      (snr ? o.snrDb : o.qsbHz) = *v;
    } else if (name == "--qrn" || name == "--qrm" || name == "--bandwidth") {
      auto v = WholeNumber(value);
      if (!v) {
        Say(kTextNotANumber, name + " " + value);
        return false;
      }
      const BandText text =
          name == "--qrn" ? BandText::kQrnRange : name == "--qrm" ? BandText::kQrmRange : BandText::kBandwidthRange;
      // Static and stations may be 0, unlike the bandwidth: with --band and --qrn 0 the zero
      // replaces the preset's level, which it can do because an optional holding 0 still counts as
      // given.
      const long long lo = name == "--bandwidth" ? kMinBandwidthHz : 0;
      const long long hi = name == "--qrn" ? audio::kMaxQrnLevel : name == "--qrm" ? audio::kMaxQrmStations : kMaxBandwidthHz;
      if (*v < lo || *v > hi) {
        SayBand(text, value);
        return false;
      }
      (name == "--qrn" ? o.qrnLevel : name == "--qrm" ? o.qrmStations : o.bandwidthHz) = static_cast<int>(*v);
    } else if (name == "--set") {
      o.set = value;
    } else if (name == "--key") {
      o.key = value;
    }
  }
  return true;
}

// The text's descriptor: the file named, or standard input.
struct Input {
  int fd = -1;
  // Set only for a descriptor opened from a named file; standard input is left open by the
  // destructor. Copying is ruled out so that no descriptor is closed twice.
  bool owned = false;
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    if (owned && fd >= 0) ::close(fd);
  }
};

bool OpenInput(const std::optional<std::string>& input, Input& in, std::string& why) {
  if (!input || *input == "-") {
    // owned stays false on this path, as the descriptor belongs to the process.
    in.fd = STDIN_FILENO;
    return true;
  }
  in.fd = ::open(input->c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  in.owned = true;
  return true;
}

// Where a regular file's text starts, so that it can be read twice: once
// for its faults and length, then to render.  -1 for a pipe, a terminal or
// a device, which is read once.
off_t RewindPoint(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // The present position, not 0: a file on standard input may have been read in part before it was
  // handed over. A seek that fails gives -1 as well, and the text is then read once like a pipe.
  return ::lseek(fd, 0, SEEK_CUR);
}

std::string InputName(const std::optional<std::string>& input) {
  return !input || *input == "-" ? "-" : *input;
}

// The characters of a set given on the command line as bytes of code page
// 437; every one must sound.
bool SetFromArgument(const std::string& utf8, std::string& set) {
  // Goes through the same preparation as a text to send, so a character is accepted here exactly
  // when it would be sent there. Nothing may be skipped, no space may be left, and the result may
  // not be empty.
  PreparedText p = PrepareText(utf8, TextEncoding::Utf8);
  std::string refused;
  for (const auto& [cp, count] : p.skipped) plat::AppendUtf8(refused, cp);
  if (p.error != PreparedText::kNone || !refused.empty() || p.send.find(' ') != std::string::npos ||
      p.send.empty()) {
    Say(kTextSetWithoutCode, refused.empty() ? "\"" + utf8 + "\"" : refused);
    return false;
  }
  // A longer set is cut without a message.
  set = p.send.substr(0, kMaxCharacterSet);
  return true;
}

// The total, then up to 20 of the skipped characters and "..." when there are more. The total
// comes from skippedCount, not from the length of the list.
std::string SkippedList(const PreparedText& p) {
  std::string list = std::to_string(p.skippedCount) + " (";
  int shown = 0;
  for (const auto& [cp, count] : p.skipped) {
    if (shown == 20) {
      list += " ...";
      break;
    }
    if (shown++ > 0) list += ' ';
    // Control characters would upset the terminal, so they are written by number: a bell becomes
    // U+0007.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
      list += hex;
    } else {
      plat::AppendUtf8(list, cp);
    }
  }
  return list + ")";
}

// Says what is wrong with a text read in a pass and returns the exit code,
// or returns 0 when nothing is.
int TextFault(const TextPass& pass, bool strict, const std::string& name) {
  const PreparedText& text = pass.reading.result;
  // Looked at first, since a text broken off by a read error says nothing reliable about the
  // faults tested below. EIO stands in when no reason was kept, as error 0 would read as success.
  // The comma says the message and then yields the exit code.
  if (pass.readFailed)
    return Say(kTextCannotReadInput, name + " (" + std::strerror(pass.readErrno ? pass.readErrno : EIO) + ")"),
           kExitFailed;
  char where[64];
  std::snprintf(where, sizeof where, ", offset %zu (byte %02Xh)", text.errorOffset, text.errorByte);
  if (text.error == PreparedText::kBinary) return Say(kTextBinaryInput, name + where), kExitFailed;
  if (text.error == PreparedText::kNotUtf8) return Say(kTextNotUtf8, name + where), kExitFailed;
  // Skipped characters are a fault only under --strict; otherwise the caller counts them on
  // standard error after the render.
  if (strict && text.skippedCount > 0) return Say(kTextStrictRefused, SkippedList(text)), kExitFailed;
  // Comes last, so that a text with nothing to send because of a fault named above is reported by
  // that fault.
  if (!PassSentAny(pass)) return Say(kTextNothingToSend), kExitFailed;
  return 0;
}

// A monotonic clock, so a change of the system's time cannot upset the progress display, which
// works with differences.
std::int64_t NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void OnSignal(int sig) {
  // Runs inside a signal handler, so only async-signal-safe calls may be added. The default action
  // is put back before the signal is raised again, so that the process ends by that signal and its
  // parent can see which one it was.
  RemovePendingFilesNow();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void CatchSignals() {
  // The signals that usually end a render from outside: an interrupt, a request to stop, a closed
  // terminal and a quit.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, OnSignal);
  ::signal(SIGPIPE, SIG_IGN);  // a closed standard output is a write error, reported
}

bool WriteAllTo(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write may take only part of the bytes, so the loop goes on from done, and one interrupted
    // before writing is tried again. A result of 0 counts as a failure, or the loop could run for
    // ever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The key as text: UTF-8, its line ends kept as line ends.
std::string KeyAsUtf8(const std::string& key) {
  std::string out;
  std::size_t at = 0;
  // Line by line, so that the line ends do not pass through the conversion. For "ab\ncd" the
  // pieces are at 0 to 2 and 3 to 5; at then becomes 6 and the loop ends. An empty key takes one
  // round and gives an empty text.
  while (at <= key.size()) {
    const std::size_t nl = std::min(key.find('\n', at), key.size());
    out += plat::Cp437ToUtf8(key.substr(at, nl - at));
    if (nl < key.size()) out += '\n';
    at = nl + 1;
  }
  return out;
}

}  // namespace

// Only looks for the word, so that the caller can choose this mode before any option is parsed.
bool WantsRender(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--render") == 0) return true;
  return false;
}

void PrintRenderSynopsis(std::FILE* to) {
  std::fputs(
      "       zeltran --render [OPTIONS] [FILE|-] -o OUT\n"
      "       zeltran --render --groups N [--set TEXT | --lesson N] [--free] [--drill] [--key KEY] -o OUT\n"
      "       zeltran --render --calls N | --words N | --qso N [--set TEXT | --lesson N] [--key KEY] -o OUT\n",
      to);
}

// The ranges and defaults in this text are written out by hand; a change to Options or to the
// limits in Parse must be made here too.
void PrintRenderUsage(std::FILE* to) {
  std::fputs(
      "Render mode: Morse to an audio file, with no terminal and no sound device.\n"
      "The text comes from FILE or standard input (UTF-8; --cp437 for code page\n"
      "437); OUT's extension chooses the type: .wav, .flac, .ogg, .opus or .mp3.\n"
      "\n"
      "  -o OUT          the audio file (made under a temporary name, then renamed)\n"
      "  --cpm N         speed, 10-250 characters per minute (60)\n"
      "  --tone HZ       tone, 50-10000 Hz (600)\n"
      "  --spacing N     extra spacing after each character, 0-30 dots (0)\n"
      "  --wpm N         speed in words per minute, 2-48: the nearest cpm\n"
      "  --effective N   effective speed in wpm, 2-48: the spacing nearest it,\n"
      "                  or with --standard-timing gaps that give it exactly\n"
      "  --standard-timing  3 dots between characters and 7 between words (the\n"
      "                  program's own are 4 and 9), stretched below the\n"
      "                  character speed by the ARRL formula (Farnsworth)\n"
      "  --rate HZ       sample rate, 8000-192000 Hz (48000)\n"
      "  --wave W        sine (clean, the default), square (the speaker) or\n"
      "                  staircase (the DAC's 13-step sine)\n"
      "  --cp437         read the text as code page 437\n"
      "  --strict        refuse a text with characters that have no Morse code\n"
      "                  (otherwise they are skipped and counted on stderr)\n"
      "  --groups N      N random groups of five after the preamble \"VVV = \"\n"
      "  --set TEXT      the characters to draw from (the standard set)\n"
      "  --lesson N      the first N characters of the lesson order (1-40)\n"
      "  --key KEY       the answer key, in the group-file format (standard\n"
      "                  output when not given)\n"
      "  --calls N       N callsigns instead of groups, after the same preamble\n"
      "  --words N       N words of the word list (ZELTRAN.WRD: common English,\n"
      "                  abbreviations and Q codes)\n"
      "  --qso N         N made-up QSOs, one over a line in the key\n"
      "                  (calls, words and QSOs keep to the characters of --set\n"
      "                  or --lesson)\n"
      "  --seed N        draw the same groups, calls, words or QSOs again\n"
      "                  (0-18446744073709551615)\n"
      "  --free          draw each character of a group on its own (repeats\n"
      "                  come), as the learning option does\n"
      "  --drill         draw the characters weak in PROGRESS.CSV (in this\n"
      "                  folder) more often, as the learning option does\n"
      "\n"
      "Band conditions (off unless asked for):\n"
      "  --band NAME     clean, quiet (20 dB of noise), evening (static and slow\n"
      "                  fading), contest (other stations), polar (flutter) or\n"
      "                  weakdx (0 dB and deep fading); the options below change it\n"
      "  --snr DB        band noise, signal to noise in 500 Hz, -10 to 60 dB\n"
      "  --qsb HZ        slow fading (QSB) of this bandwidth, 0.02-5 Hz\n"
      "  --flutter       auroral flutter (10 Hz)\n"
      "  --qrn LEVEL     static crashes, 0-10\n"
      "  --qrm N         other stations calling nearby, 0-8\n"
      "  --bandwidth HZ  the receiver's filter, 100-3000 Hz (500)\n"
      "\n"
      "  a book to MP3:\n"
      "    zeltran --render --cpm 100 book.txt -o book.mp3\n"
      "  a lesson for a phone, and its key:\n"
      "    zeltran --render --groups 50 --lesson 10 --key key.txt -o lesson10.mp3\n"
      "  the same lesson on a contest weekend:\n"
      "    zeltran --render --groups 50 --lesson 10 --band contest --seed 1 -o busy.mp3\n"
      "  fifty calls, and scoring what was copied of them:\n"
      "    zeltran --render --calls 50 --wpm 25 --key calls.txt -o calls.mp3\n"
      "    zeltran --check calls.txt copy.txt\n",
      to);
}

// Everything that can be refused is checked before a file is made: the options, the targets, then
// the set or the text. The key is written next, then the audio, both under temporary names, and
// they are renamed at the end. Returns 0, kExitUsage or kExitFailed.
int RenderCommand(int argc, char** argv, const plat::HostConfig& config) {
  // Must come before Parse, which already prints its complaints with these texts.
  LoadRenderTextsFromWorkingFolder();
  Options o;
  if (!Parse(argc, argv, o)) return kExitUsage;
  // Help comes before the checks for clashing options, but a fault in the parse is reported
  // instead of it.
  if (o.help) {
    std::fputs("Usage:\n", stdout);
    PrintRenderSynopsis(stdout);
    std::fputc('\n', stdout);
    PrintRenderUsage(stdout);
    return 0;
  }
  // A cpm is always set by default, so only one given by the user counts as a clash.
  if (o.wpm && o.cpmGiven) return Say(SoundText::kCpmAndWpm), kExitUsage;
  // With the program's timing an effective speed is reached by choosing the spacing, so both
  // cannot be given. The standard timing takes the two side by side.
  if (o.effective && o.spacingGiven && !o.standardTiming) return Say(SoundText::kSpacingAndEffective), kExitUsage;
  // Each comparison counts as 0 or 1, so this is how many kinds of material were asked for.
  const int materials = (o.groups > 0) + (o.calls > 0) + (o.words > 0) + (o.qsos > 0);
  if (materials > 1) return Say(CopyText::kRenderOneMaterial), kExitUsage;
  // Groups, calls, words and QSOs alike: drawn, with an answer key.
  const bool groupMode = materials == 1;
  // Options that mean nothing for a text are refused here, so that the user does not believe they
  // had an effect.
  if (!groupMode) {
    if (o.set) return Say(kTextOnlyWithGroups, "--set"), kExitUsage;
    if (o.lesson) return Say(kTextOnlyWithGroups, "--lesson"), kExitUsage;
    if (o.key) return Say(kTextOnlyWithGroups, "--key"), kExitUsage;
    // A seed draws the groups, and the band's noise, fades and stations.
    if (o.seed && !audio::BandActive(BandOf(o))) return Say(kTextOnlyWithGroups, "--seed"), kExitUsage;
    if (o.freeDraw) return Say(kTextOnlyWithGroups, "--free"), kExitUsage;
    if (o.drill) return Say(kTextOnlyWithGroups, "--drill"), kExitUsage;
  } else {
    if (o.input) return Say(kTextTextAndGroups), kExitUsage;
    if (o.set && o.lesson) return Say(kTextSetAndLesson), kExitUsage;
  }
  if (o.output.empty()) return Say(kTextNoOutput), kExitUsage;
  const int format = AudioFormatForPath(o.output);
  if (format == 0) return Say(kTextUnknownType, o.output), kExitUsage;
  // A tone must lie below half the sample rate to be represented: at 8000 Hz 3999 passes and 4000
  // is refused.
  if (2 * o.toneHz >= o.rate) return Say(kTextToneAboveRate, std::to_string(o.toneHz) + " Hz"), kExitUsage;
  if (!AudioFormatTakesRate(format, o.rate)) return Say(kTextTypeRefusesRate, std::to_string(o.rate) + " Hz"), kExitUsage;
  // A symbolic link named for a file is followed, and the file it leads to
  // is the one replaced (the link stays), as the settings save does.
  const bool keyFileWanted = o.key && *o.key != "-";
  std::string why;
  std::string outTarget, keyTarget;
  // From here on the files are made under the followed names, while the messages keep the names
  // the user typed.
  if (!plat::FollowLinks(o.output, outTarget))
    return Say(kTextCannotWriteAudio, o.output + " (" + std::strerror(errno) + ")"), kExitFailed;
  if (keyFileWanted && !plat::FollowLinks(*o.key, keyTarget))
    return Say(kTextCannotWriteKey, *o.key + " (" + std::strerror(errno) + ")"), kExitFailed;
  // The key may not take the audio file's place, under its name or through
  // a link, nor be sent to standard output when that is the audio file.
  if (groupMode && keyFileWanted && SameFile(outTarget, keyTarget))
    return Say(kTextKeyIsTheAudio, *o.key + " (-o " + o.output + ")"), kExitUsage;
  if (groupMode && !keyFileWanted && StandardOutputIs(outTarget))
    return Say(kTextKeyIsTheAudio, "- (-o " + o.output + ")"), kExitUsage;
  // Asked now rather than at the rename, so that a target which cannot be replaced is reported
  // before a long render and not after it.
  if (!CheckReplaceable(outTarget, why)) return Say(kTextCannotWriteAudio, o.output + " (" + why + ")"), kExitFailed;
  if (keyFileWanted && !CheckReplaceable(keyTarget, why))
    return Say(kTextCannotWriteKey, *o.key + " (" + why + ")"), kExitFailed;

  RenderParams p;
  // Turned into cpm before the dot length is derived, so the steps after this know one kind of
  // speed.
  if (o.wpm) o.cpm = CpmForWpm(*o.wpm);
  p.dotMs = DeriveDotMs(static_cast<std::int16_t>(o.cpm));
  p.toneHz = o.toneHz;
  p.spacing = o.spacing;
  p.sampleRate = o.rate;
  p.wave = o.wave;
  p.band = BandOf(o);
  if (audio::BandActive(p.band)) {
    // A seed given makes the band's conditions repeatable. Otherwise one is mixed from the clock
    // and the process number, so that two renders begun in the same millisecond still get
    // different ones.
    p.bandSeed = o.seed ? *o.seed : static_cast<std::uint64_t>(NowMs()) * 0x9E3779B97F4A7C15ull ^
                                        static_cast<std::uint64_t>(::getpid());
  }
  // May change p.spacing, so it has to run before the message below shows it.
  const MorseTiming timing = TimingOf(o, p.dotMs, p.spacing);
  // The speeds as they came out are shown, since a speed in words per minute is met only as nearly
  // as the cpm and the spacing allow.
  if (o.wpm || o.effective || o.standardTiming)
    Say(o.standardTiming ? SoundText::kSpeedsSetStandard : SoundText::kSpeedsSet, "",
        {std::to_string(o.cpm), OneDecimal(CharacterWpmOf(p.dotMs)), std::to_string(p.spacing),
         OneDecimal(EffectiveWpmOf(timing))});

  // What to send: the groups, or a text read in pieces.  A file is read
  // twice, first for its faults and length, so that nothing is written for
  // a text that is refused; a pipe is read once, and a fault found in it
  // drops what was written.
  std::string key;
  std::vector<KeyedTone> groupTones;
  Input input;
  std::int64_t knownMs = -1;  // the keying's length, when known before rendering
  if (groupMode) {
    std::string set(StandardSet);
    if (o.set && !SetFromArgument(*o.set, set)) return kExitUsage;
    // The lesson number was held to the length of the order, so this is exactly its first
    // characters.
    if (o.lesson) set = std::string(LessonOrder.substr(0, static_cast<std::size_t>(*o.lesson)));
    // Before any drawing: the groups, calls, words and QSOs come from this one generator, and the
    // same seed repeats them only if nothing has drawn from it in between.
    if (o.seed) plat::SeedRandom(*o.seed);
    else plat::Randomize();
    if (o.groups > 0) {
      GroupDraw draw;
      draw.freeDraw = o.freeDraw;
      // Without --drill the weights stay empty and DrawGroups leaves the drill off.
      if (o.drill) draw.weights = DrillWeightsFrom(SumTallies(RecentChecks()));
      key = DrawGroups(set, o.groups, draw);
    } else {
      const CopyMaterial m = o.calls > 0 ? CopyMaterial::kCalls : o.words > 0 ? CopyMaterial::kWords : CopyMaterial::kQso;
      // Just one of the three counts is above 0 here, so their sum is that count.
      key = DrawMaterial(m, set, o.calls + o.words + o.qsos);
      if (key.empty())
        return Say(m == CopyMaterial::kCalls ? CopyText::kNoCallsInSet : CopyText::kNoWordsInSet), kExitUsage;
    }
    // The preamble is sent but is not part of the key, so key itself stays as drawn.
    std::string send = std::string(kPreamble) + key;
    // The overs of a QSO are a line each in the key; they are sent as words.
    for (char& c : send)
      if (c == '\n') c = ' ';
    // Drawn material is keyed whole, which gives its length before a sample is made.
    groupTones = KeyBytes(send, timing, &knownMs);
  } else {
    if (!OpenInput(o.input, input, why))
      return Say(kTextCannotReadInput, InputName(o.input) + " (" + why + ")"), kExitFailed;
    const off_t start = RewindPoint(input.fd);
    // The first pass is given no rendering and no sink: it only finds faults and measures the
    // keying.
    if (start >= 0) {
      TextPass first;
      PassOverText(input.fd, o.encoding, timing, o.strict, nullptr, nullptr, first);
      if (const int code = TextFault(first, o.strict, InputName(o.input))) return code;
      // Back to where the text began, not to the start of the file; without this the second pass
      // would begin at the end and find nothing.
      if (::lseek(input.fd, start, SEEK_SET) != start)
        return Say(kTextCannotReadInput, InputName(o.input) + " (" + std::strerror(errno) + ")"), kExitFailed;
      knownMs = first.totalMs;
    }
  }

  // Before the first temporary file is made, so that a signal from here on finds the handler that
  // removes it.
  CatchSignals();
  // The key first, under its temporary name: both files appear only when
  // both are complete.
  PendingFile keyFile;
  if (keyFileWanted) {
    const int fd = keyFile.Create(keyTarget, why);
    if (fd < 0) return Say(kTextCannotWriteKey, *o.key + " (" + why + ")"), kExitFailed;
    const bool wrote = WriteAllTo(fd, key);
    // Kept at once, because close may set errno itself and hide why the write failed.
    const int e = errno;
    // A close that fails counts as a failed write, as some file systems report a full disk only
    // then. The descriptor is closed in either case, since close stands first in the test.
    if (::close(fd) != 0 || !wrote) {
      why = std::strerror(wrote ? errno : e);
      return Say(kTextCannotWriteKey, *o.key + " (" + why + ")"), kExitFailed;
    }
  }

  // The audio file is made when its first samples come.
  AudioFileWriter writer;
  // Tells whether why already holds the reason from Open, or the writer has to be asked for its
  // own.
  bool openFailed = false;
  std::int64_t afterMs = 2000;
  // A setting that is not a number becomes 0, which shows the progress from the first update.
  if (config.progressAfterMs) afterMs = std::atoll(config.progressAfterMs->c_str());
  RenderProgress progress(stderr, ::isatty(STDERR_FILENO) == 1, Text(kTextProgress),
                          knownMs >= 0 ? RenderedLength(p, knownMs) : 0, p.sampleRate, NowMs, afterMs);
  // The writer takes -1 for a length not known, where the progress above takes 0. The same
  // rounding as the renderer's is used, so for a text that has not changed this is the number of
  // samples it will deliver.
  const std::int64_t expectedFrames = knownMs >= 0 ? RenderedLength(p, knownMs) : -1;
  std::int64_t done = 0;
  // Returning false stops the rendering for good. Opening at the first samples means that a text
  // refused before any were made leaves no audio file to remove.
  const SampleSink sink = [&](const float* s, int n) {
    if (!writer.IsOpen() && !writer.Open(outTarget, format, p.sampleRate, expectedFrames, why)) {
      openFailed = true;
      return false;
    }
    if (!writer.Write(s, n)) return false;
    // Counted only after a write that succeeded, so the progress never runs ahead of the file.
    done += n;
    progress.Update(done);
    return true;
  };
  MorseRendering rendering;
  BeginRendering(rendering, p);
  bool rendered = false;
  TextPass pass;
  if (groupMode) {
    // The end is rendered only if every tone went through; a refusal by the sink leaves rendered
    // false.
    rendered = RenderTones(rendering, groupTones.data(), groupTones.size(), sink) &&
               EndRendering(rendering, knownMs, sink);
  } else {
    // The same pass as before, now rendering as it reads. For a pipe it is the only one, so no
    // length is known until it ends.
    PassOverText(input.fd, o.encoding, timing, o.strict, &rendering, &sink, pass);
    // A pass that was stopped leaves rendered false and is dealt with below as a failure to write,
    // not as a fault of the text.
    if (!pass.stopped) {
      // Also tested for a file that passed the first time, as it may have changed in between; for
      // a pipe this is the first test.
      if (const int code = TextFault(pass, o.strict, InputName(o.input))) {
        // Ends the progress line, if one was shown, so that the message printed next or by the
        // caller does not run on from it.
        progress.Finish();
        writer.Abandon();
        return code;
      }
      // The length comes from this pass and not from knownMs, which is -1 for a pipe.
      rendered = EndRendering(rendering, pass.totalMs, sink);
    }
  }
  if (!rendered) {
    progress.Finish();
    // Must be asked before Abandon, which drops the file the error belongs to.
    if (!openFailed) why = writer.Error();
    writer.Abandon();
    return Say(kTextCannotWriteAudio, o.output + " (" + why + ")"), kExitFailed;
  }
  progress.Finish();
  // The audio is renamed before the key, so a failure here returns with the key's own name still
  // untouched.
  if (!writer.Commit(why)) return Say(kTextCannotWriteAudio, o.output + " (" + why + ")"), kExitFailed;
  // The key file holds code page 437 as drawn; on standard output the key follows only once the
  // audio is in place.
  if (keyFileWanted) {
    if (!keyFile.Commit(why)) return Say(kTextCannotWriteKey, *o.key + " (" + why + ")"), kExitFailed;
  } else if (groupMode) {
    // On standard output the key is text: UTF-8 and a line end.
    if (!WriteAllTo(STDOUT_FILENO, KeyAsUtf8(key) + "\n"))
      return Say(kTextCannotWriteKey, "- (" + std::string(std::strerror(errno)) + ")"), kExitFailed;
  }
  // Taken from the rendering pass, so a file that was read twice has its skipped characters
  // reported once.
  if (!groupMode && pass.reading.result.skippedCount > 0) Say(kTextSkipped, SkippedList(pass.reading.result));
  return 0;
}
