// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/word_list.h"

#include "platform/files.h"
#include "platform/random.h"

// Turns word-list text into lower-case words and draws practice text from them. LoadWords prefers
// the list in kWordListFile and falls back to the shipped one, which is parsed once and kept.
// WordsWithin narrows a list to a character set, and DrawWords picks from the list it is given.
extern const char kShippedWordList[];

namespace {

constexpr std::size_t kMaxListBytes = 1u << 20;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> ParseWordList(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Without a newline nl is npos, and nl + 1 would wrap to 0 and keep the same text for ever.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    std::size_t i = 0;
    while (i < line.size() && Blank(line[i])) ++i;
    if (i < line.size() && line[i] == '#') continue;
    std::string word;
    // Goes one step past the end, so that a word touching the end of the line is stored too.
    for (; i <= line.size(); ++i) {
      if (i == line.size() || Blank(line[i])) {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
      } else {
        word.push_back(Lower(line[i]));
      }
    }
  }
  return words;
}

const std::vector<std::string>& ShippedWords() {
  static const std::vector<std::string> words = ParseWordList(kShippedWordList);
  return words;
}

std::vector<std::string> LoadWords() {
  std::optional<std::string> own = plat::ReadWholeFile(kWordListFile, kMaxListBytes);
  if (own) {
    std::vector<std::string> words = ParseWordList(*own);
    // A file with only blanks and # lines gives no words, and the shipped list is used.
    if (!words.empty()) return words;
  }
  return ShippedWords();
}

// Letter case is ignored; an empty word fits every set.
bool WordWithin(std::string_view word, std::string_view set) {
  for (char c : word) {
    bool found = false;
    for (char s : set) found = found || Lower(s) == Lower(c);
    if (!found) return false;
  }
  return true;
}

std::vector<std::string> WordsWithin(const std::vector<std::string>& words, std::string_view set) {
  std::vector<std::string> out;
  for (const std::string& w : words)
    if (WordWithin(w, set)) out.push_back(w);
  return out;
}

std::string DrawWords(const std::vector<std::string>& words, int n) {
  std::string out;
  if (words.empty()) return out;
  const int count = static_cast<int>(words.size());
  int last = -1;
  for (int k = 0; k < n; ++k) {
    // A pick equal to the last is redrawn, except from a one-word list, where that would never
    // end.
    int pick = plat::Random(count);
    while (count > 1 && pick == last) pick = plat::Random(count);
    out += words[static_cast<std::size_t>(pick)];
    out.push_back(' ');
    last = pick;
  }
  return out;
}
