// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/callsigns.h"

#include "platform/random.h"

namespace {

// Shares in thousandths.  The big contest countries and the United States
// come up most, as on the air; one row per prefix so that a call tells its
// row by the characters before its digit.
constexpr PrefixShare kPrefixes[] = {
    {"K", 80},  {"W", 80},  {"N", 40},  {"AA", 20}, {"DL", 80}, {"DK", 30}, {"G", 40},  {"M", 30},
    {"F", 40},  {"I", 40},  {"EA", 50}, {"JA", 60}, {"JH", 20}, {"UA", 50}, {"SP", 30}, {"OK", 30},
    {"PA", 30}, {"ON", 20}, {"OH", 20}, {"SM", 20}, {"LA", 10}, {"OZ", 10}, {"HA", 20}, {"YO", 20},
    {"LZ", 10}, {"9A", 10}, {"4X", 10}, {"VE", 30}, {"VK", 20}, {"ZL", 10}, {"PY", 20}, {"LU", 10},
    {"ZS", 10},
};

// Evaluated by the compiler, so the table's sum is checked at build time and costs nothing at run
// time.
constexpr int TotalShares() {
  int sum = 0;
  for (const PrefixShare& p : kPrefixes) sum += p.perMille;
  return sum;
}
// DrawCallsign() draws from a fixed 1000. With a smaller sum the surplus would fall to the last
// row; with a larger one the rows at the end would come up too seldom or not at all.
static_assert(TotalShares() == 1000);

// Capitals only, so IsCallsignShape() rejects a call in lower case.
bool Letter(char c) { return c >= 'A' && c <= 'Z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

char RandomLetter() { return static_cast<char>('A' + plat::Random(26)); }

}  // namespace

std::span<const PrefixShare> CallsignPrefixes() { return kPrefixes; }

std::string DrawCallsign() {
  // Walks the table, taking off each share until the rest fits in a row: 85 is past K's 80, the
  // remaining 5 is below W's 80, so the prefix is W.
  int r = plat::Random(1000);
  const PrefixShare* row = &kPrefixes[0];
  for (const PrefixShare& p : kPrefixes) {
    row = &p;
    if (r < p.perMille) break;
    r -= p.perMille;
  }
  std::string call = row->prefix;
  call.push_back(static_cast<char>('0' + plat::Random(10)));
  // One draw cut at 100 and 500: below 100 one letter, below 500 two, otherwise three.
  const int length = [] {
    const int s = plat::Random(1000);
    return s < kSuffixOneLetter ? 1 : s < kSuffixOneLetter + kSuffixTwoLetters ? 2 : 3;
  }();
  for (int k = 0; k < length; ++k) call.push_back(RandomLetter());
  // Each test takes its share off what the earlier ones left: 45 becomes 5 after "/P", then -15,
  // so the ending is "/M". The shares sum to 80, so 920 calls in 1000 have no ending.
  int e = plat::Random(1000);
  if ((e -= kEndingPortable) < 0) call += "/P";
  else if ((e -= kEndingMobile) < 0) call += "/M";
  else if ((e -= kEndingMaritime) < 0) call += "/MM";
  else if ((e -= kEndingQrp) < 0) call += "/QRP";
  return call;
}

std::string_view PrefixOf(std::string_view call) {
  for (const PrefixShare& p : kPrefixes) {
    std::string_view prefix = p.prefix;
    // The digit must follow at once, so "G" matches "G4ABC" but not "GM4ABC". The size is tested
    // before the character is read.
    if (call.substr(0, prefix.size()) == prefix && call.size() > prefix.size() && Digit(call[prefix.size()]))
      return prefix;
  }
  return {};
}

bool IsCallsignShape(std::string_view call) {
  // Without a slash find() gives npos and the body is the whole call. With two, as in "K1A/P/M",
  // the ending is "/P/M" and is refused.
  std::string_view body = call.substr(0, call.find('/'));
  if (body.size() < call.size()) {
    std::string_view ending = call.substr(body.size());
    if (ending != "/P" && ending != "/M" && ending != "/MM" && ending != "/QRP") return false;
  }
  // Prefix: one or two letters, or a digit and a letter.
  std::size_t i = 0;
  if (body.size() >= 2 && Digit(body[0]) && Letter(body[1])) {
    i = 2;
  } else {
    while (i < body.size() && i < 2 && Letter(body[i])) ++i;
    if (i == 0) return false;
  }
  // Also refuses a call that stops after its prefix, such as "DL"; past this point i + 1 is at
  // most the body's length, so substr() cannot throw.
  if (i >= body.size() || !Digit(body[i])) return false;
  std::string_view suffix = body.substr(i + 1);
  if (suffix.empty() || suffix.size() > 3) return false;
  for (char c : suffix)
    if (!Letter(c)) return false;
  return true;
}

std::string DrawCallsignWithin(std::string_view set) {
  // Raises the set's letters, not the argument, so callers must pass capitals.
  auto inSet = [set](char c) {
    for (char s : set) {
      char u = s >= 'a' && s <= 'z' ? static_cast<char>(s - 'a' + 'A') : s;
      if (u == c) return true;
    }
    return false;
  };
  // Collected by running through the alphabet, not the set, so a character repeated in the set
  // enters once. That keeps the draws even and makes the sizes 26 and 10 mean complete.
  std::string letters, digits;
  for (char c = 'A'; c <= 'Z'; ++c)
    if (inSet(c)) letters.push_back(c);
  for (char c = '0'; c <= '9'; ++c)
    if (inSet(c)) digits.push_back(c);
  // The whole alphabet of calls: drawn as always, shares and all.
  if (letters.size() == 26 && digits.size() == 10 && inSet('/')) return DrawCallsign();
  // Otherwise made of what the set has: the prefixes it can spell, by
  // their shares, its digits and letters, and an ending only when it can
  // spell that too.
  int total = 0;
  for (const PrefixShare& p : kPrefixes) {
    bool fits = true;
    for (const char* c = p.prefix; *c; ++c) fits = fits && inSet(*c);
    if (fits) total += p.perMille;
  }
  // Must come before the draws, which need a range above zero.
  if (total == 0 || digits.empty() || letters.empty()) return {};
  int r = plat::Random(total);
  std::string call;
  // Repeats the test and order of the summing pass, so r, being below total, always lands on a
  // row. With only K and N spellable the total is 120, and 100 goes past K's 80 to N.
  for (const PrefixShare& p : kPrefixes) {
    bool fits = true;
    for (const char* c = p.prefix; *c; ++c) fits = fits && inSet(*c);
    if (!fits) continue;
    if (r < p.perMille) {
      call = p.prefix;
      break;
    }
    r -= p.perMille;
  }
  call.push_back(digits[static_cast<std::size_t>(plat::Random(static_cast<int>(digits.size())))]);
  const int s = plat::Random(1000);
  const int length = s < kSuffixOneLetter ? 1 : s < kSuffixOneLetter + kSuffixTwoLetters ? 2 : 3;
  for (int k = 0; k < length; ++k)
    call.push_back(letters[static_cast<std::size_t>(plat::Random(static_cast<int>(letters.size())))]);
  int e = plat::Random(1000);
  const char* ending = (e -= kEndingPortable) < 0   ? "/P"
                       : (e -= kEndingMobile) < 0   ? "/M"
                       : (e -= kEndingMaritime) < 0 ? "/MM"
                       : (e -= kEndingQrp) < 0      ? "/QRP"
                                                    : "";
  // An ending that cannot be spelled is dropped, not drawn again, so such sets give more plain
  // calls. The empty ending passes trivially.
  bool spelled = true;
  for (const char* c = ending; *c; ++c) spelled = spelled && inSet(*c);
  if (spelled) call += ending;
  return call;
}
