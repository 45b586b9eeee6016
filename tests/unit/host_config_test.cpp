// SPDX-License-Identifier: GPL-3.0-or-later
// The environment read into one record: unset and empty kept apart, each
// variable in its own place and asked for once, and the usage text's list
// of the variables documented where the user looks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/host_config.h"

namespace plat {

// GoogleTest finds this by argument-dependent lookup, which is why it sits in the record's own
// namespace. A failed comparison then shows fields by name instead of raw bytes.
void PrintTo(const HostConfig& c, std::ostream* os) {
  // Set values are quoted and unset ones are not, so an empty value prints as "" and can't be
  // mistaken for unset.
  auto show = [&](const char* name, const std::optional<std::string>& v) {
    *os << "\n  " << name << " = " << (v ? "\"" + *v + "\"" : std::string("unset"));
  };
  show("audio", c.audio);
  show("audioKeep", c.audioKeep);
  show("video", c.video);
  show("noColor", c.noColor);
  show("colorTerm", c.colorTerm);
  show("term", c.term);
  show("xtermVersion", c.xtermVersion);
  show("temp", c.temp);
  show("soundCard", c.soundCard);
  // The array counts from 0 and the variables from 1: com[0] holds ZELTRAN_COM1, com[3]
  // ZELTRAN_COM4.
  for (int i = 0; i < 4; ++i) show(("com[" + std::to_string(i) + "]").c_str(), c.com[i]);
  show("lpt1", c.lpt1);
  show("gamePort", c.gamePort);
  show("keyer", c.keyer);
  show("progressAfterMs", c.progressAfterMs);
}

}  // namespace plat

namespace {

using Environment = std::map<std::string, std::string>;

// Every variable with a value of its own; the record that must come of it.
Environment EachItsOwnValue() {
  // No two values are alike, so a value stored in the wrong field shows up in the comparison. The
  // keys also serve as the list of names the reader may ask for: a variable added to the reader
  // needs an entry here and in EachItsOwnRecord.
  return {{"ZELTRAN_AUDIO", "wav:/tmp/a.wav"}, {"ZELTRAN_VIDEO", "2"},
          {"NO_COLOR", "1"},                   {"COLORTERM", "truecolor"},
          {"TERM", "xterm"},                   {"XTERM_VERSION", "XTerm(379)"},
          {"TEMP", "/var/tmp/"},               {"ZELTRAN_SOUNDCARD", "240"},
          {"ZELTRAN_COM1", "/dev/pts/1"},      {"ZELTRAN_COM2", "/dev/pts/2"},
          {"ZELTRAN_COM3", "/dev/pts/3"},      {"ZELTRAN_COM4", "none"},
          {"ZELTRAN_LPT1", "print.txt"},       {"ZELTRAN_GAMEPORT", "serial:/dev/ttyUSB0"},
          {"ZELTRAN_KEYER", "[::1]:6789"},     {"ZELTRAN_PROGRESS_AFTER_MS", "0"},
          {"ZELTRAN_WINKEYER", "pty:/tmp/wk"}, {"ZELTRAN_KEYER_SERVER", "6790"},
          {"ZELTRAN_AUDIO_KEEP", "30"}};
}

plat::HostConfig EachItsOwnRecord() {
  plat::HostConfig c;
  c.audio = "wav:/tmp/a.wav";
  c.video = "2";
  c.noColor = "1";
  c.colorTerm = "truecolor";
  c.term = "xterm";
  c.xtermVersion = "XTerm(379)";
  c.temp = "/var/tmp/";
  c.soundCard = "240";
  // "none" is expected back as plain text: the record keeps what was set and does not turn it into
  // unset.
  c.com = {"/dev/pts/1", "/dev/pts/2", "/dev/pts/3", "none"};
  c.lpt1 = "print.txt";
  c.gamePort = "serial:/dev/ttyUSB0";
  c.keyer = "[::1]:6789";
  c.progressAfterMs = "0";
  c.winkeyer = "pty:/tmp/wk";
  c.keyerServer = "6790";
  c.audioKeep = "30";
  return c;
}

Environment EveryOneEmpty() {
  Environment e = EachItsOwnValue();
  // Only the values are cleared. The keys stay, so each variable still counts as set.
  for (auto& [name, value] : e) value.clear();
  return e;
}

plat::HostConfig EveryFieldEmpty() {
  plat::HostConfig c;
  // Assigning "" gives each optional a value, an empty string; a field left out of these chains
  // would stay unset and no longer match EveryOneEmpty.
  c.audio = c.video = c.noColor = c.colorTerm = c.term = c.xtermVersion = c.temp = c.soundCard = "";
  c.com = {"", "", "", ""};
  c.lpt1 = c.gamePort = c.keyer = c.progressAfterMs = c.winkeyer = c.keyerServer = c.audioKeep = "";
  return c;
}

struct Case {
  const char* name;
  Environment env;
  plat::HostConfig expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Shares its name with the function under test, so the test body must call that one as
// plat::HostConfigFrom; unqualified, the name would mean this class.
class HostConfigFrom : public ::testing::TestWithParam<Case> {};

TEST_P(HostConfigFrom, TakesEachVariableIntoItsOwnPlaceAndKeepsUnsetApartFromEmpty) {
  const Case& c = GetParam();
  std::map<std::string, int> asked;
  // The lookup is passed in, so these cases never touch the real environment. The return type is
  // spelled out because the two returns, nullopt and a string, have different types.
  plat::HostConfig got = plat::HostConfigFrom([&](const char* name) -> std::optional<std::string> {
    // Counted before the lookup, so names that are not set are counted as well.
    ++asked[name];
    auto it = c.env.find(name);
    if (it == c.env.end()) return std::nullopt;
    return it->second;
  });
  EXPECT_EQ(got, c.expected);
  // Each variable the program reads is asked for once, and only those.
  std::map<std::string, int> once;
  // Comparing whole maps catches a name missed, one too many, or one asked for twice: a second
  // request for TERM would give 2 against 1.
  for (const auto& [name, value] : EachItsOwnValue()) once[name] = 1;
  EXPECT_EQ(asked, once);
}

// ZELTRAN_COM5, ZELTRAN_HOME and TMPDIR are set in the matching case but leave no trace here;
// TMPDIR in particular must not fill temp.
plat::HostConfig Mixed() {
  plat::HostConfig c;
  c.video = "";       // set and empty: a forced mode that names none
  c.noColor = "";     // set and empty: colour stays
  c.com[1] = "/dev/ttyUSB0";
  c.com[2] = "";
  c.keyer = "none";
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    , HostConfigFrom,
    ::testing::Values(Case{"NothingSet", {}, plat::HostConfig{}},
                      Case{"EverythingEmpty", EveryOneEmpty(), EveryFieldEmpty()},
                      Case{"EachItsOwnValue", EachItsOwnValue(), EachItsOwnRecord()},
                      Case{"SomeSetSomeEmptyAndOthersIgnored",
                           {{"ZELTRAN_VIDEO", ""},
                            {"NO_COLOR", ""},
                            {"ZELTRAN_COM2", "/dev/ttyUSB0"},
                            {"ZELTRAN_COM3", ""},
                            {"ZELTRAN_KEYER", "none"},
                            {"ZELTRAN_COM5", "/dev/ttyS4"},
                            {"ZELTRAN_HOME", "/home/op/cw"},
                            {"TMPDIR", "/tmp"}},
                           Mixed()}),
    [](const auto& p) { return std::string(p.param.name); });

// The reader of this process's environment tells unset from empty too.
TEST(ReadHostConfig, ReadsTheProcessEnvironment) {
  ::setenv("ZELTRAN_LPT1", "/tmp/zeltran-lpt1", 1);
  ::setenv("NO_COLOR", "", 1);
  ::unsetenv("ZELTRAN_KEYER");
  // The record holds its own strings, so the variables can be removed before the checks and don't
  // leak into later tests.
  const plat::HostConfig c = plat::ReadHostConfig();
  ::unsetenv("ZELTRAN_LPT1");
  ::unsetenv("NO_COLOR");
  EXPECT_EQ(c.lpt1, std::optional<std::string>("/tmp/zeltran-lpt1"));
  EXPECT_EQ(c.noColor, std::optional<std::string>(""));
  EXPECT_EQ(c.keyer, std::nullopt);
}

// Returns the text from the heading up to the next one, or an empty string if the heading is
// absent or the file can't be read.
std::string Section(const std::string& file, const std::string& heading, const std::string& next) {
  std::ifstream f(std::string(ZELTRAN_SOURCE_DIR) + "/" + file);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::size_t begin = text.find(heading);
  if (begin == std::string::npos) return "";
  // The search starts behind the heading because "\n## " also matches the start of "\n##
  // Environment". With that heading at 100, it starts at 115; from 100 it would find the heading
  // itself and return nothing.
  std::size_t end = text.find(next, begin + heading.size());
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// What the usage text lists is described in the manual page's ENVIRONMENT
// and the README's Environment table, and the paragraph fits the terminal.
TEST(EnvironmentUsage, ListsOnlyDocumentedVariablesWithinSeventyNineColumns) {
  // The leading newline ties the match to the start of a line, so a mention in running text is
  // passed over.
  const std::string man = Section("data/zeltran.1", "\n.SH ENVIRONMENT", "\n.SH ");
  const std::string readme = Section("README.md", "\n## Environment", "\n## ");
  ASSERT_FALSE(man.empty());
  ASSERT_FALSE(readme.empty());
  const std::string usage = plat::EnvironmentUsage();
  int listed = 0;
  for (const plat::HostVariable& v : plat::HostVariables()) {
    // An entry with an empty usage string is not in the usage text and needs no documentation
    // here.
    if (!*v.usage) continue;
    ++listed;
    EXPECT_NE(usage.find(v.usage), std::string::npos) << v.usage;
    EXPECT_NE(man.find(v.name), std::string::npos) << v.name << " is not in zeltran(1)'s ENVIRONMENT";
    // The backquotes make the whole name match: `ZELTRAN_AUDIO` is not found inside
    // `ZELTRAN_AUDIO_KEEP`.
    EXPECT_NE(readme.find(std::string("`") + v.name + "`"), std::string::npos)
        << v.name << " is not in the README's Environment table";
  }
  // Without this, a table with no usage strings would pass the loop unchecked.
  EXPECT_GT(listed, 0);
  std::istringstream lines(usage);
  // getline drops the newline, so 79 is the length of the text alone, counted in bytes.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  // The loop above reads a last line with or without its newline, so the ending is checked
  // separately.
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
