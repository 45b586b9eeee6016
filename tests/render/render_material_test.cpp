// SPDX-License-Identifier: GPL-3.0-or-later
// The render mode's calls, words and QSOs: what is rendered decodes back
// to its answer key at the speeds and timing asked for, stays within the
// lesson, and the copy check scores a copy of it by words and characters.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/morse_decode.h"
#include "tests/render/render_measure.h"

namespace fs = std::filesystem;

namespace {

// The result of one run of the program. The code stays -1 until the child has been waited for, so
// it cannot be mistaken for a clean exit.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Bytes are taken as they stand, with no line end translated. A file that cannot be opened reads
// as an empty string, so the caller sees a missing key as an empty one.
std::string ReadWhole(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Only A to Z change. The bytes of a UTF-8 character lie outside that range and pass through
// whole.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Blanks and line ends as single spaces, none at the ends.
std::string Words(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n' || c == '\r';
    // A blank is dropped at the start and after another blank, so a run keeps only its first:
    // "a\r\n b" becomes "a b".
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out.push_back(blank ? ' ' : c);
  }
  // Runs are already single here, so one pop is enough to clear the end.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Gives each test a directory of its own and runs the real program in it, so the tests can name
// files such as out.wav without a path and cannot meet each other's output.
class RenderMaterial : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zeltran-material-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program to its end in dir_ and returns its exit code and both output streams. The
  // streams go to files rather than pipes, so a long output cannot fill a pipe and block the child
  // while the parent waits.
  Outcome Zeltran(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ZELTRAN_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // Both paths are absolute, since dir_ is, and so still hold after the child has changed
    // directory. Each run overwrites the streams of the one before.
    const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      // The child leaves by _exit, which skips the exit handlers and stdio buffers it inherited
      // from the test process. 126 means the setup failed, 127 that the program could not be
      // started.
      if (::chdir(dir_.c_str()) != 0) ::_exit(126);
      if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out.c_str(), "w", stdout) ||
          !std::freopen(err.c_str(), "w", stderr))
        ::_exit(126);
      std::vector<char*> cargv;
      // The pointers lead into the strings of argv, which must stay unchanged until execv; the
      // list has to end in a null pointer.
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      ::execv(cargv[0], cargv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome o;
    // A child ended by a signal is reported as a shell does it: signal 11 gives 139. A crash
    // therefore cannot pass for the exit code 1 that the refusals expect.
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = ReadWhole(out);
    o.err = ReadWhole(err);
    return o;
  }

  // The render's audio read back as text.
  std::string Heard(const std::string& wav) {
    rendertest::Decoded d = rendertest::Decode((dir_ / wav).string());
    EXPECT_TRUE(d.ok) << d.error;
    // The carrier is sought at 600 Hz. A case that rendered another pitch would have to hand it in
    // here.
    const std::vector<wavtest::Tone> tones = rendertest::FindSineTones(d.samples, d.rate, 600);
    // The unit of time comes from the tones themselves, so the same call reads a render at any of
    // the speeds without being told which.
    return morsetest::Decode(tones, morsetest::ShortestTone(tones));
  }

  fs::path dir_;
};

// One kind of material with its options. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct MaterialCase {
  const char* name;
  std::vector<std::string> args;
  const char* lessonSet;  // the characters the key keeps to, or nullptr
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const MaterialCase& c, std::ostream* os) { *os << c.name; }

class RenderedMaterial : public RenderMaterial, public testing::WithParamInterface<MaterialCase> {};

// The audio decodes to the preamble and the key, word for word, whatever
// the speed and timing; a lesson's key keeps to the lesson's characters.
TEST_P(RenderedMaterial, DecodesBackToItsKey) {
  const MaterialCase& c = GetParam();
  // The seed is fixed so that the second run below can be held against the first.
  std::vector<std::string> args{"--render", "-o", "out.wav", "--key", "key.txt", "--seed", "23"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome o = Zeltran(args);
  ASSERT_EQ(o.code, 0) << o.err;
  const std::string key = ReadWhole(dir_ / "key.txt");
  // With an empty key only the preamble would be left to compare.
  ASSERT_FALSE(Words(key).empty());
  // Line ends in the key are folded to blanks, as the sound makes no difference between the two,
  // and the case is dropped because the decoder answers in lower case.
  EXPECT_EQ(Heard("out.wav"), "vvv = " + Lower(Words(key)));
  if (c.lessonSet) {
    for (char ch : Lower(key))
      if (ch != ' ' && ch != '\n') {
        EXPECT_NE(std::string(c.lessonSet).find(ch), std::string::npos) << ch << " in " << key;
      }
  }
  // The same seed draws the same key again.
  ASSERT_EQ(Zeltran(args).code, 0);
  // The second run has written over key.txt, so this compares the new file with the text read
  // before. Only the key is compared, not the audio.
  EXPECT_EQ(ReadWhole(dir_ / "key.txt"), key);
}

// The cases cross the three materials with speeds given in words and in characters a minute. Where
// a lesson is named, the set holds as many characters as its number: 30 and 12.
INSTANTIATE_TEST_SUITE_P(
    Renders, RenderedMaterial,
    testing::Values(
        MaterialCase{"Calls", {"--calls", "30", "--wpm", "25"}, nullptr},
        MaterialCase{"CallsStandardTimingFarnsworth",
                     {"--calls", "12", "--wpm", "20", "--effective", "10", "--standard-timing"}, nullptr},
        MaterialCase{"CallsOfALesson", {"--calls", "10", "--lesson", "30", "--cpm", "150"},
                     "abstgjnokqfmzixdrhewlypvcu8219"},
        MaterialCase{"WordsOfALesson", {"--words", "25", "--lesson", "12", "--cpm", "120"}, "abstgjnokqfm"},
        MaterialCase{"Qso", {"--qso", "1", "--wpm", "30", "--effective", "18"}, nullptr}),
    [](const testing::TestParamInfo<MaterialCase>& i) { return std::string(i.param.name); });

// Fifty calls of the ITU shape, and a QSO's key an over a line.
TEST_F(RenderMaterial, KeysAreCallsAndOvers) {
  // The first run only proves that the command succeeds; the second, with the same seed, supplies
  // the text. Without --key the key comes on standard output.
  ASSERT_EQ(Zeltran({"--render", "--calls", "50", "--seed", "1", "-o", "c.wav"}).code, 0);
  const Outcome calls = Zeltran({"--render", "--calls", "50", "--seed", "1", "-o", "c.wav"});
  // A prefix of one or two letters, or a digit and a letter, then a digit, one to three letters
  // and perhaps a suffix: DL3XY and 9A1B/P both fit.
  const std::regex shape("^([A-Z]{1,2}|[0-9][A-Z])[0-9][A-Z]{1,3}(/P|/M|/MM|/QRP)?$");
  std::vector<std::string> list;
  std::string word;
  // The blank added at the end closes the last word, which would otherwise be lost if the output
  // did not end in one.
  for (char c : calls.out + " ") {
    if (c == ' ' || c == '\n') {
      if (!word.empty()) list.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  ASSERT_EQ(list.size(), 50u) << calls.out;
  for (const std::string& call : list) EXPECT_TRUE(std::regex_match(call, shape)) << call;
  const Outcome qso = Zeltran({"--render", "--qso", "1", "--seed", "1", "-o", "q.wav"});
  ASSERT_EQ(qso.code, 0) << qso.err;
  EXPECT_EQ(std::count(qso.out.begin(), qso.out.end(), '\n'), 5 + 1) << qso.out;  // five overs, then the end
  // These bytes are U+25D9, the glyph code page 437 shows for byte 10. It would appear if a line
  // feed went through the character table instead of being written as a line end.
  EXPECT_EQ(qso.out.find("\xE2\x97\x99"), std::string::npos) << "a line end written as a glyph";
}

// A copy of rendered calls, checked from the command line: characters and
// whole calls.
TEST_F(RenderMaterial, TheCheckScoresACopyOfCallsByWordsAndCharacters) {
  {
    // The streams are temporaries, closed at the end of their statements, so both files are
    // complete before the program reads them.
    std::ofstream(dir_ / "key.txt") << "DL3XY K1ABC/P JA1ZZZ VE3AB ";
    std::ofstream(dir_ / "copy.txt") << "dl3xy k1abc/p\nja1zzy\n";
  }
  const Outcome o = Zeltran({"--check", "key.txt", "copy.txt"});
  ASSERT_EQ(o.code, 0) << o.err;
  // The key has 5 + 7 + 6 + 5 = 23 characters without blanks. The copy has the first two calls
  // whole and five characters of the third: 17, or 73.9 %, rounded to 74.
  EXPECT_NE(o.out.find("17 of 23 right: 74 %"), std::string::npos) << o.out;
  // JA1ZZZ with one wrong letter counts as a wrong word, though five of its characters count
  // above. VE3AB was not copied at all.
  EXPECT_NE(o.out.find("2 of 4 words right (50 %), 0 extra."), std::string::npos) << o.out;
}

// Options that must be refused, with a piece of the message expected on standard error.
struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  const char* says;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedMaterial : public RenderMaterial, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedMaterial, SaysWhyAndWritesNothing) {
  std::vector<std::string> args{"--render", "-o", "out.wav"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const Outcome o = Zeltran(args);
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find(GetParam().says), std::string::npos) << o.err;
  // The refusal has to come before the output file is created; an empty or half-written out.wav
  // fails here too.
  EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedMaterial,
    testing::Values(RefusalCase{"NoCount", {"--calls", "0"}, "Count out of range (1-32767): 0"},
                    RefusalCase{"NotANumber", {"--words", "many"}, "--words many"},
                    RefusalCase{"TwoMaterials", {"--calls", "3", "--groups", "3"}, "Give one of --groups"},
                    RefusalCase{"ALessonWithoutDigits", {"--calls", "3", "--lesson", "20"}, "a call needs a digit"},
                    RefusalCase{"ASetWithoutWords", {"--words", "3", "--set", "xz"}, "No word of the word list"},
                    RefusalCase{"TextAndCalls", {"--calls", "3", "book.txt"}, "not both"}),
    [](const testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

}  // namespace
