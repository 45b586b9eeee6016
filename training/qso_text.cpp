// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/qso_text.h"

#include <span>
#include <vector>

#include "platform/random.h"
#include "training/callsigns.h"
#include "training/word_list.h"

namespace {

// Makes up a contact between two stations in amateur-radio shorthand. Qso fills a fixed exchange
// of five lines with random picks from these tables, around two call signs drawn by its caller.
// DrawQso returns that text whole; DrawQsoWithin draws the calls from a character set and then
// drops the words that do not fit it.
constexpr const char* kNames[] = {"anna", "bob",  "carl",  "dave", "eva",   "frank", "gino", "hans",  "ivan",
                                  "jan",  "kurt", "lena",  "mike", "nina",  "olaf",  "paul", "rosa",  "sven",
                                  "tom",  "ute",  "vlad",  "walt", "yuki",  "zoltan", "ali", "ben",   "dina",
                                  "fritz", "greg", "joe",  "ken",  "luis",  "mario", "pete", "rudi",  "stan"};
constexpr const char* kPlaces[] = {"berlin", "munich", "london", "leeds",  "paris",  "lyon",    "rome",  "milan",
                                   "madrid", "tokyo",  "osaka",  "moscow", "warsaw", "prague",  "ghent", "oslo",
                                   "bergen", "turku",  "malmo",  "zagreb", "sofia",  "boston",  "ohio",  "texas",
                                   "denver", "quebec", "sydney", "perth",  "nelson", "recife",  "lima",  "durban",
                                   "haifa",  "vienna", "bern",   "graz",   "dublin", "cork"};
constexpr const char* kRigs[] = {"homebrew", "ic7300", "ft991", "ts590", "k3", "ft817", "kx2", "ic706", "ft101"};
constexpr const char* kAntennas[] = {"dipole", "yagi", "vert", "wire", "loop", "gp", "windom"};
constexpr const char* kWeather[] = {"sunny", "cloudy", "rain", "snow", "fog", "windy", "clear", "hot", "cold"};
constexpr const char* kReports[] = {"599", "579", "559", "589", "449", "5nn"};
constexpr int kPowers[] = {5, 10, 50, 100, 400};

// N comes from the table itself, so entries can be added without a change here. The index relies
// on plat::Random(n) staying within 0 to n - 1.
template <typename T, std::size_t N>
const T& Pick(const T (&table)[N]) {
  return table[static_cast<std::size_t>(plat::Random(static_cast<int>(N)))];
}

std::string Qso(const std::string& a, const std::string& b) {
  // The two picks are independent, so both stations may get the same name, and likewise the same
  // place or report.
  const std::string nameA = Pick(kNames), nameB = Pick(kNames);
  const std::string qthA = Pick(kPlaces), qthB = Pick(kPlaces);
  const std::string rstA = Pick(kReports), rstB = Pick(kReports);
  const std::string temp = std::to_string(plat::Random(31));
  std::string q;
  q += "cq cq cq de " + a + " " + a + " k\n";
  q += a + " de " + b + " " + b + " k\n";
  q += b + " de " + a + " = tnx fer call = ur rst " + rstA + " " + rstA + " = name " + nameA + " " + nameA +
       " = qth " + qthA + " " + qthA + " = hw? " + b + " de " + a + " k\n";
  q += a + " de " + b + " = r r tnx " + nameA + " = ur rst " + rstB + " = name " + nameB + " = qth " + qthB +
       " = rig " + Pick(kRigs) + " pwr " + std::to_string(Pick(kPowers)) + " w ant " + Pick(kAntennas) +
       " = wx " + Pick(kWeather) + " temp " + temp + " c = " + a + " de " + b + " k\n";
  // Each line ends in a newline, this last one too; DrawQsoWithin relies on that to finish its
  // last word and line.
  q += b + " de " + a + " = tnx fer qso " + nameB + " = 73 es gl = " + b + " de " + a + " sk\n";
  return q;
}

}  // namespace

std::string DrawQso() {
  const std::string a = DrawCallsign();
  std::string b = DrawCallsign();
  while (b == a) b = DrawCallsign();
  return Qso(a, b);
}

// Filters a finished contact rather than composing one, so the result can have gaps, and it is
// empty when no word passes.
std::string DrawQsoWithin(std::string_view set) {
  const std::string a = DrawCallsignWithin(set);
  std::string b = DrawCallsignWithin(set);
  // A small set may allow hardly any call signs, so the redraws are bounded here, unlike in
  // DrawQso. After 16 tries the two calls may still be equal.
  for (int tries = 0; tries < 16 && !b.empty() && b == a; ++tries) b = DrawCallsignWithin(set);
  const std::string whole = Qso(a, b);
  // Word by word, each line kept as a line.
  std::string out;
  std::string word;
  std::string line;
  for (char c : whole) {
    if (c == ' ' || c == '\n') {
      // An empty call sign leaves spaces side by side, hence the test for an empty word. If only
      // "cq" and "de" pass, the first line becomes "cq cq cq de".
      if (!word.empty() && WordWithin(word, set)) line += (line.empty() ? "" : " ") + word;
      word.clear();
      // A line that lost all its words is left out, not kept as a blank line.
      if (c == '\n' && !line.empty()) {
        out += line + "\n";
        line.clear();
      }
    } else {
      word.push_back(c);
    }
  }
  return out;
}
