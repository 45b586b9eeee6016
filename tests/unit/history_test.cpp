// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/history.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/catalogue.h"
#include "core/settings.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "screen/screen.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole file in binary mode, so line ends and odd bytes land exactly as given. The
// stream closes on return, so a read that follows sees all the data.
void Put(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// Ten letters are sent and copied, and the set holds a comma, a quote, a high byte and a trailing
// blank to strain the quoting. Only the total is overridden: the per-letter tallies still count
// every letter as right, and a value above 10 makes a record the reader must reject.
CheckRecord Sample(int correct = 9) {
  CheckRecord r = RecordOf(ScoreCopy("abcde fghij ", "abcde fghij"), 100, 62, 3, "ab,\"c\x84 ", 0);
  r.date = "2026-12-24";
  r.time = "06:45";
  r.correct = correct;
  return r;
}

class History : public ScratchFolder {
 protected:
  fs::path File() const { return dir_ / "PROGRESS.CSV"; }
};

TEST_F(History, RecordsReadBackAsWritten) {
  CheckRecord r = Sample();
  // The 19.4 in the expected line is the character speed for a 62 ms dot: 60000 / (50 * 62) =
  // 19.35, rounded to one decimal.
  std::string line = FormatRecord(r);
  // A spreadsheet sees twelve columns: the set and the tallies are quoted.
  EXPECT_EQ(line.substr(0, 40), "2026-12-24,06:45,100,19.4,13.1,3,0,\"ab,\"");
  CheckRecord back;
  ASSERT_TRUE(ParseRecord(line, back));
  EXPECT_EQ(back.set, r.set);
  EXPECT_EQ(back.cpm, 100);
  EXPECT_EQ(back.dotMs, 62);
  EXPECT_EQ(back.spacing, 3);
  EXPECT_EQ(back.sent, 10);
  EXPECT_EQ(back.correct, 9);
  ASSERT_EQ(back.chars.size(), r.chars.size());
  for (std::size_t i = 0; i < r.chars.size(); ++i) {
    EXPECT_EQ(back.chars[i].ch, r.chars[i].ch);
    EXPECT_EQ(back.chars[i].sent, r.chars[i].sent);
    EXPECT_EQ(back.chars[i].correct, r.chars[i].correct);
  }
  // Every byte a set can hold comes back, the control range included (a
  // settings file can bring those in): each is written as its glyph.
  CheckRecord odd = RecordOf(ScoreCopy("\x06\x7f\xe6 ", "\x06\x7f\xe6"), 60, 104, 0, "\x06\x7f\xe6", 0);
  odd.date = "2026-12-24";
  odd.time = "06:45";
  ASSERT_TRUE(ParseRecord(FormatRecord(odd), back));
  EXPECT_EQ(back.set, "\x06\x7f\xe6");
  ASSERT_EQ(back.chars.size(), 3u);
  EXPECT_EQ(back.chars[0].ch, 0x06);
  // Line ends as a spreadsheet may save them.
  EXPECT_TRUE(ParseRecord(line + "\r", back));
}

// The conditions and the material follow the twelve fields a line always
// had: lines written before them (or with the conditions alone) still read.
struct TailCase {
  const char* name;
  const char* tail;  // what follows the twelfth field
  bool reads;
  const char* conditions;
  const char* material;
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class HistoryTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(HistoryTail, NewFieldsOnlyAtTheEnd) {
  const TailCase& c = GetParam();
  std::string line = FormatRecord(Sample());
  std::string twelve = line.substr(0, line.rfind(",clean,"));
  CheckRecord back;
  ASSERT_EQ(ParseRecord(twelve + c.tail, back), c.reads);
  if (!c.reads) return;
  EXPECT_EQ(back.conditions, c.conditions);
  EXPECT_EQ(back.material, c.material);
  EXPECT_EQ(back.correct, 9);
}

INSTANTIATE_TEST_SUITE_P(Lines, HistoryTail,
                         ::testing::Values(TailCase{"Older", "", true, "clean", ""},
                                           TailCase{"ConditionsOnly", ",clean", true, "clean", ""},
                                           TailCase{"Both", ",clean,groups", true, "clean", "groups"},
                                           TailCase{"OtherConditions", ",flutter,file", true, "flutter", "file"},
                                           TailCase{"OneTooMany", ",clean,text,more", false, "", ""},
                                           TailCase{"NotAWord", ",clean,Groups 1", false, "", ""}),
                         [](const ::testing::TestParamInfo<TailCase>& p) { return std::string(p.param.name); });

TEST_F(History, ANewRecordEndsWithItsConditionsAndMaterial) {
  CheckRecord r = Sample();
  r.material = "groups";
  std::string line = FormatRecord(r);
  EXPECT_EQ(line.substr(line.size() - 13), ",clean,groups");
  const std::string header = kHistoryHeader;
  EXPECT_EQ(header.substr(header.rfind(",characters")),
            ",characters,conditions,material,words sent,words right,score,top cpm");
}

TEST_F(History, DamagedAndForeignLinesAreSkippedAndCounted) {
  std::string good = FormatRecord(Sample());
  std::string data = std::string(kHistoryHeader) + "\n" + good + "\n" +
                     "some words a person typed\n" +                    // foreign
                     good.substr(0, good.size() / 2) + "\n" +           // cut short
                     FormatRecord(Sample(11)) + "\n" +                  // more right than sent
                     "\x01\x02\xff\xfe binary\n" + good + "\n";
  Put(File(), data);
  HistoryRead h = ReadHistory(File().string());
  EXPECT_TRUE(h.found);
  EXPECT_EQ(h.records.size(), 2u);
  // The header is not counted. The four are the typed words, the half line, the record with 11
  // right out of 10 and the binary line.
  EXPECT_EQ(h.skipped, 4);
  EXPECT_FALSE(h.older);
}

TEST_F(History, AppendingStartsANewFileWithItsHeaderAndNeverJoinsACutLine) {
  std::string why;
  ASSERT_TRUE(AppendRecord(File().string(), Sample(), why)) << why;
  std::string first = Slurp(File());
  EXPECT_EQ(first, std::string(kHistoryHeader) + "\n" + FormatRecord(Sample()) + "\n");
  // A crash left half a line behind.
  std::string half = FormatRecord(Sample(5));
  // The 20 bytes have no line end. The append must finish that line first, or the new record would
  // be lost with it: one record would read back instead of two.
  Put(File(), first + half.substr(0, 20));
  ASSERT_TRUE(AppendRecord(File().string(), Sample(7), why)) << why;
  HistoryRead h = ReadHistory(File().string());
  ASSERT_EQ(h.records.size(), 2u);
  EXPECT_EQ(h.records[1].correct, 7);
  EXPECT_EQ(h.skipped, 1);
}

// A disk that fills while a record is written: the record is taken back
// off and the earlier ones stay byte for byte.
TEST_F(History, AFullDiskLeavesTheEarlierRecordsWhole) {
  std::string why;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AppendRecord(File().string(), Sample(), why)) << why;
  std::string before = Slurp(File());
  // The size limit is set in a child process so that it cannot affect the tests that follow.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Ten spare bytes are fewer than a record needs, so the write fails partway. With SIGXFSZ
    // ignored it returns an error instead of killing the child, whose exit code tells the outcomes
    // apart: 0 for refused with a reason, 1 for added, 2 for refused without one.
    struct rlimit lim{static_cast<rlim_t>(before.size() + 10), static_cast<rlim_t>(before.size() + 10)};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    std::string reason;
    bool added = AppendRecord(File().string(), Sample(), reason);
    ::_exit(added ? 1 : reason.empty() ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the append must fail with a reason";
  EXPECT_EQ(Slurp(File()), before);
}

TEST_F(History, APipeOrFolderInThePlaceOfTheFileIsRefusedWithoutWaiting) {
  // Opening a pipe that has no partner normally blocks, so a plain open would hang here.
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  std::string why;
  EXPECT_FALSE(AppendRecord(File().string(), Sample(), why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(ReadHistory(File().string()).found);
  fs::remove(File());
  fs::create_directory(File());
  EXPECT_FALSE(AppendRecord(File().string(), Sample(), why));
  EXPECT_FALSE(ReadHistory(File().string()).found);
  EXPECT_TRUE(fs::is_directory(File()));
}

TEST_F(History, ALargeFileIsReadFromItsEnd) {
  std::string data = std::string(kHistoryHeader) + "\n";
  for (int i = 0; i < 5000; ++i) data += FormatRecord(Sample(i % 10)) + "\n";
  Put(File(), data);
  // The 5000 records far exceed 16 KB, so reading starts mid-file. A line cut by that starting
  // point must not count as damaged, hence zero skipped with the older flag set.
  HistoryRead h = ReadHistory(File().string(), 16 * 1024);
  EXPECT_TRUE(h.older);
  EXPECT_EQ(h.skipped, 0);
  ASSERT_FALSE(h.records.empty());
  EXPECT_LT(h.records.size(), 5000u);
  EXPECT_EQ(h.records.back().correct, 4999 % 10);
}

// The effective speed is what the sender really takes for "PARIS ".
TEST(Speed, EffectiveWordsPerMinuteMatchTheSender) {
  for (int spacing : {0, 3, 6}) {
    plat::sim::Reset();
    ASSERT_EQ(ParseCatalogue(TaggedCatalogue()).error, 0);
    Settings = SettingsState{};
    InitMorseEngine();
    Settings.dotMs = 62;
    Settings.spacing = static_cast<std::int16_t>(spacing);
    ResetScreenState();
    SelectColourScheme();
    DrawMainScreen();
    EnterSendPane();
    std::int64_t start = plat::sim::NowUs();
    for (char c : std::string("PARIS ")) SendAndEcho(static_cast<std::uint8_t>(c));
    // Microseconds for one word, turned into words per minute.
    double measured = 60e6 / static_cast<double>(plat::sim::NowUs() - start);
    EXPECT_NEAR(EffectiveWpm(62, spacing), measured, 1e-9) << "spacing " << spacing;
  }
  // The character speed is the standard word of 50 dot lengths.
  EXPECT_NEAR(CharacterWpm(62), 60000.0 / (50 * 62), 1e-9);
  // A zero dot length gives zero, not a division by zero.
  EXPECT_EQ(EffectiveWpm(0, 0), 0.0);
}

TEST(Tallies, SumOverRecordsPerCharacter) {
  std::vector<CheckRecord> rs{Sample(), Sample()};
  std::vector<CharTally> sum = SumTallies(rs);
  // One entry for each letter a to j; the blank between the groups gets none.
  ASSERT_EQ(sum.size(), 10u);
  EXPECT_EQ(sum[0].ch, 'a');
  EXPECT_EQ(sum[0].sent, 2);
  EXPECT_EQ(sum[0].correct, 2);
}

// The fields after the twelfth: older lines stay as they were, and what
// the runs of calls, words and QSOs add reads back; a line whose added
// fields are damaged is not a record.
struct LaterFieldsCase {
  const char* name;
  const char* after;  // appended to the twelve fields of a line
  bool reads;
  const char* material;
  int wordsSent, wordsRight, score, topCpm;
};

void PrintTo(const LaterFieldsCase& c, std::ostream* os) { *os << c.name; }

class LaterFields : public testing::TestWithParam<LaterFieldsCase> {};

TEST_P(LaterFields, ReadAsTheyWereWritten) {
  const LaterFieldsCase& c = GetParam();
  // A record as written before the conditions and the material were kept.
  std::string twelve = FormatRecord(Sample());
  twelve = twelve.substr(0, twelve.rfind(','));
  twelve = twelve.substr(0, twelve.rfind(','));
  const std::string line = twelve + c.after;
  CheckRecord back;
  ASSERT_EQ(ParseRecord(line, back), c.reads) << line;
  if (!c.reads) return;
  EXPECT_EQ(back.material, c.material);
  EXPECT_EQ(back.wordsSent, c.wordsSent);
  EXPECT_EQ(back.wordsRight, c.wordsRight);
  EXPECT_EQ(back.score, c.score);
  EXPECT_EQ(back.topCpm, c.topCpm);
  EXPECT_EQ(back.correct, 9);
  CheckRecord again;
  ASSERT_TRUE(ParseRecord(FormatRecord(back), again));
  EXPECT_EQ(FormatRecord(again), FormatRecord(back));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LaterFields,
    testing::Values(LaterFieldsCase{"TwelveFields", "", true, "", 0, 0, 0, 0},
                    LaterFieldsCase{"ConditionsAndMaterialOnly", ",clean,groups", true, "groups", 0, 0, 0, 0},
                    LaterFieldsCase{"CallsignRun", ",clean,calls,50,41,3120,185", true, "calls", 50, 41, 3120, 185},
                    LaterFieldsCase{"WordRun", ",clean,words,25,20,0,0", true, "words", 25, 20, 0, 0},
                    LaterFieldsCase{"FieldsOfANewerProgram", ",clean,qso,60,58,0,0,more", true, "qso", 60, 58, 0, 0},
                    LaterFieldsCase{"ConditionsAlone", ",clean", true, "", 0, 0, 0, 0},
                    LaterFieldsCase{"MoreRightThanSent", ",clean,calls,5,6,10,100", false, "", 0, 0, 0, 0},
                    LaterFieldsCase{"NotASpeed", ",clean,calls,5,5,10,900", false, "", 0, 0, 0, 0},
                    LaterFieldsCase{"NotANumber", ",clean,calls,5,x,10,100", false, "", 0, 0, 0, 0},
                    LaterFieldsCase{"MaterialNotAWord", ",clean,\"a b\",5,5,10,100", false, "", 0, 0, 0, 0}),
    [](const testing::TestParamInfo<LaterFieldsCase>& i) { return std::string(i.param.name); });

TEST(LaterFields, ARunRecordWritesThemAndAGroupRecordDoesNot) {
  CheckRecord r = Sample();
  const std::string groups = FormatRecord(r);
  EXPECT_EQ(std::count(groups.begin(), groups.end(), ','), 13 + 1);  // and one in the set
  r.material = "calls";
  r.wordsSent = 50;
  r.wordsRight = 49;
  r.score = 4000;
  r.topCpm = 210;
  const std::string line = FormatRecord(r);
  EXPECT_EQ(line.substr(line.size() - 27), ",clean,calls,50,49,4000,210");
}

}  // namespace

namespace {

// A hand-edited or hostile line with a count no check can reach is damaged,
// like any other damaged line; one at the limit is a record.
struct CountCase {
  const char* name;
  const char* sent;
  const char* correct;
  const char* tallies;
  bool record;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class HistoryCounts : public History, public ::testing::WithParamInterface<CountCase> {};

TEST_P(HistoryCounts, ACountBeyondAnyCheckMakesTheLineDamaged) {
  const CountCase& c = GetParam();
  std::string line = std::string("2026-12-24,06:45,100,19.4,13.1,3,0,\"a\",") + c.sent + "," + c.correct + ",100,\"" +
                     c.tallies + "\"";
  Put(File(), std::string(kHistoryHeader) + "\n" + line + "\n" + FormatRecord(Sample()) + "\n");
  HistoryRead h = ReadHistory(File().string());
  EXPECT_EQ(h.records.size(), c.record ? 2u : 1u);
  EXPECT_EQ(h.skipped, c.record ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HistoryCounts,
    ::testing::Values(CountCase{"AtTheLimit", "16777216", "16777216", "a16777216/16777216 ", true},
                      CountCase{"SentPastTheLimit", "16777217", "0", "a1/1 ", false},
                      CountCase{"TallyPastTheLimit", "1", "1", "a16777217/1 ", false},
                      CountCase{"TallyOfTwoToThe30", "1", "1", "a1073741824/1073741824 ", false},
                      CountCase{"SentPastTheIntegers", "99999999999", "0", "a1/1 ", false},
                      CountCase{"TallyPastTheIntegers", "1", "1", "a4294967297/1 ", false}),
    [](const ::testing::TestParamInfo<CountCase>& i) { return std::string(i.param.name); });

// The sums of every record a file may hold at the limit come out exact:
// far past what an int holds, and the ordering by accuracy still right.
TEST_F(History, SumsOfCountsAtTheLimitDoNotOverflow) {
  std::string data = std::string(kHistoryHeader) + "\n";
  const std::string big = "16777216";
  for (int i = 0; i < 300; ++i) {
    data += "2026-12-24,06:45,100,19.4,13.1,3,0,\"ab\"," + big + "," + big + ",100,\"a" + big + "/" + big + " b" +
            big + "/" + (i == 0 ? "16777215" : big.c_str()) + " \"\n";
  }
  Put(File(), data);
  HistoryRead h = ReadHistory(File().string());
  ASSERT_EQ(h.records.size(), 300u);
  std::vector<CharTally> sum = SumTallies(h.records);
  ASSERT_EQ(sum.size(), 2u);
  EXPECT_EQ(sum[0].ch, 'a');
  EXPECT_EQ(sum[0].sent, 300LL * 16777216);
  EXPECT_EQ(sum[0].correct, 300LL * 16777216);
  EXPECT_EQ(sum[1].sent, 300LL * 16777216);
  EXPECT_EQ(sum[1].correct, 300LL * 16777216 - 1);
  EXPECT_TRUE(LessAccurate(sum[1], sum[0]));
  EXPECT_FALSE(LessAccurate(sum[0], sum[1]));
}

// The conditions a run was heard in, the thirteenth field: lines written
// before it was there read as clean, a later field after it is passed over.
struct ConditionsCase {
  const char* name;
  std::string tail;  // what follows the twelve fields of a good line
  bool reads;
  const char* conditions;
};
void PrintTo(const ConditionsCase& c, std::ostream* os) { *os << c.name; }

class HistoryConditions : public ::testing::TestWithParam<ConditionsCase> {};

TEST_P(HistoryConditions, TheFieldAfterTheTallies) {
  std::string twelve = FormatRecord(Sample());
  // as written before the conditions and the material
  twelve = twelve.substr(0, twelve.rfind(','));
  twelve = twelve.substr(0, twelve.rfind(','));
  CheckRecord back;
  ASSERT_EQ(ParseRecord(twelve + GetParam().tail, back), GetParam().reads);
  if (GetParam().reads) {
    EXPECT_EQ(back.conditions, GetParam().conditions);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HistoryConditions,
    ::testing::Values(ConditionsCase{"older_line", "", true, "clean"}, ConditionsCase{"clean", ",clean", true, "clean"},
                      ConditionsCase{"preset", ",weakdx", true, "weakdx"},
                      ConditionsCase{"custom", ",custom\r", true, "custom"},
                      ConditionsCase{"a_later_field", ",contest,newer", true, "contest"},
                      ConditionsCase{"empty", ",", false, ""}, ConditionsCase{"not_a_word", ",20 dB", false, ""},
                      ConditionsCase{"upper_case", ",Clean", false, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(HistoryConditionsWritten, EveryRecordCarriesItsConditions) {
  CheckRecord r = Sample();
  EXPECT_NE(FormatRecord(r).find("\",clean,"), std::string::npos) << FormatRecord(r);  // after the tallies
  r.conditions = "contest";
  CheckRecord back;
  ASSERT_TRUE(ParseRecord(FormatRecord(r), back));
  EXPECT_EQ(back.conditions, "contest");
  EXPECT_NE(std::string(kHistoryHeader).find(",characters,conditions,"), std::string::npos);
}

}  // namespace
