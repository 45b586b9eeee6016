#include "render/render_texts.h"

#include <array>
#include <cstdio>

#include "platform/cp437.h"
#include "settings/catalogue.h"

namespace {

constexpr int kFirst = kMessageCount + 1;
constexpr int kCount = kTextLast - kFirst + 1;

constexpr std::array<std::string_view, kCount> kEnglish = {
    "Cannot read the input:",
    "The input is not text, it holds a control byte:",
    "The input is not UTF-8 text (--cp437 reads code page 437):",
    "Characters with no Morse code were skipped:",
    "Characters with no Morse code (--strict refuses them):",
    "Unknown audio file type (.wav, .flac, .ogg, .opus or .mp3):",
    "Cannot write the audio file:",
    "Cannot write the answer key:",
    "Speed out of range (10-250 cpm):",
    "Tone out of range (50-10000 Hz):",
    "Extra spacing out of range (0-30 dots):",
    "Sample rate out of range (8000-192000 Hz):",
    "The tone must stay below half the sample rate:",
    "Unknown waveform (sine, square or staircase):",
    "Number of groups out of range (1-32767):",
    "Lesson out of range (1 and more; 40 and more take the whole order):",
    "The set holds characters with no Morse code:",
    "Unknown option:",
    "This option needs a value:",
    "Not a whole number:",
    "No output file: give -o OUT.",
    "Rendering",
    "The text has nothing to send.",
    "This audio file type does not take the sample rate:",
    "This option goes only with --groups:",
    "Give either a text or --groups, not both.",
    "Give either --set or --lesson, not both.",
    "More than one input file:",
};

std::array<std::string, kCount> loaded;
std::array<bool, kCount> have{};

}  // namespace

std::string_view BuiltInRenderText(int n) {
  if (n < kFirst || n > kTextLast) return {};
  return kEnglish[static_cast<std::size_t>(n - kFirst)];
}

void LoadRenderTexts(std::string_view bytes) {
  // The catalogue's own rules: a line is everything up to a carriage return,
  // whose next byte is skipped; a line whose first character is "#" is a
  // comment (an empty line keeps the first character of the line before);
  // at most 255 characters are kept.  Only complete lines count.
  std::array<std::string, kCount> got;
  std::array<bool, kCount> gotHave{};
  std::size_t pos = 0;
  int counter = 1;
  char first = '\0';
  while (counter <= kTextLast) {
    std::string line;
    bool ended = false;
    while (pos < bytes.size()) {
      char c = bytes[pos++];
      if (c == '\r') {
        ended = true;
        break;
      }
      if (line.size() < kMessageMaxLen) line.push_back(c);
    }
    if (!ended || pos >= bytes.size()) break;
    ++pos;
    if (!line.empty()) first = line[0];
    if (first == '#') continue;
    if (counter >= kFirst) {
      got[static_cast<std::size_t>(counter - kFirst)] = line;
      gotHave[static_cast<std::size_t>(counter - kFirst)] = true;
    }
    ++counter;
  }
  if (counter <= kMessageCount) gotHave = {};  // not a complete catalogue: all English
  loaded = got;
  have = gotHave;
}

void LoadRenderTextsFromWorkingFolder() {
  std::FILE* f = std::fopen("ZELTRAN.ZLT", "rb");
  if (!f) return;
  std::string bytes;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (kTextLast + 1) * 65536u)
    bytes.append(buf, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (!failed) LoadRenderTexts(bytes);
}

std::string Text(int n) {
  if (n >= kFirst && n <= kTextLast && have[static_cast<std::size_t>(n - kFirst)])
    return plat::Cp437ToUtf8(loaded[static_cast<std::size_t>(n - kFirst)]);
  return std::string(BuiltInRenderText(n));
}
