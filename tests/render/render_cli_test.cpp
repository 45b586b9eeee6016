// SPDX-License-Identifier: GPL-3.0-or-later
// The binary's render mode, run without a terminal: what it writes, what
// it refuses, and that a refused or interrupted render leaves no file.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "render/audio_file.h"
#include "render/groups.h"
#include "render/morse_audio.h"
#include "render/text_input.h"
#include "tests/render/render_measure.h"

namespace fs = std::filesystem;

namespace {

// The default code -1 is what Zeltran returns when it cannot open a pseudo-terminal, so it matches
// neither an exit code nor a signal.
struct Outcome {
  int code = -1;  // exit code, or 128 + signal
  std::string out, err;
};

struct RunOptions {
  std::vector<std::string> prefix;  // a command the binary runs under
  std::map<std::string, std::string> env;
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;  // a file of the test's choice (opened as a shell's ">" opens it)
  bool stderrOnPty = false;
  bool newSession = true;  // no controlling terminal
};

// A file that cannot be opened gives an empty string, the same as an empty file; tests that need
// to tell them apart check for existence as well.
std::string ReadWhole(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

class RenderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this array, so it must be writable and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/zeltran-render-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ctl_ = dir_.string() + ".ctl";
    fs::create_directory(ctl_);
  }
  // The error_code overloads keep a failed clean-up from throwing out of the fixture. Owner rights
  // are put back first, since entries can only be removed from a folder that is writable.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
    fs::remove_all(ctl_, ec);
  }

  fs::path P(const std::string& name) const { return dir_ / name; }

  // Runs zeltran with args in the scratch folder.
  Outcome Zeltran(const std::vector<std::string>& args, const RunOptions& o = {}) {
    std::vector<std::string> argv = o.prefix;
    argv.push_back(ZELTRAN_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path outPath = ctl_ / "stdout", errPath = ctl_ / "stderr";
    int master = -1, slave = -1;
    if (o.stderrOnPty) {
      if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    }
    pid_t pid = ::fork();
    if (pid == 0) {
      if (o.newSession) ::setsid();
      ::chdir(dir_.c_str());
      int in = ::open(o.stdinPath.c_str(), O_RDONLY);
      int out = ::open(o.stdoutPath.empty() ? outPath.c_str() : o.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                       0644);
      int err = o.stderrOnPty ? slave : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      for (const auto& [k, v] : o.env) ::setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> cargv;
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      ::execvp(cargv[0], cargv.data());
      ::_exit(127);
    }
    Outcome r;
    if (o.stderrOnPty) {
      ::close(slave);
      char buf[4096];
      for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child has closed its side
        r.err.append(buf, static_cast<std::size_t>(n));
      }
      ::close(master);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = o.stdoutPath.empty() ? ReadWhole(outPath) : "";
    if (!o.stderrOnPty) r.err = ReadWhole(errPath);
    return r;
  }

  // The names in the scratch folder.
  std::set<std::string> Names() const {
    // Hidden files are listed too, so a leftover temporary file with a leading dot shows up; the
    // contents of subfolders are not.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path dir_, ctl_;
};

// The tones a render of `bytes` must hold, in samples of the file.
struct Expected {
  // Held in milliseconds; WorstEdge turns each edge into a sample number with SampleAt and p.
  std::vector<KeyedTone> tones;
  // Length of the whole keying, from which RenderedLength gives the number of samples the file
  // must have.
  std::int64_t totalMs = 0;
  RenderParams p;
};

// The expectation comes from the program's own keying functions, so the tests compare the audio
// with that keying and do not check the Morse table itself. The bytes must be in the program's
// one-byte character set, as in kSent, not in UTF-8.
Expected Expect(const std::string& bytes, int cpm, int spacing, int rate) {
  Expected e;
  e.p.dotMs = DeriveDotMs(static_cast<std::int16_t>(cpm));
  e.p.spacing = spacing;
  e.p.sampleRate = rate;
  e.tones = KeyBytes(bytes, e.p.dotMs, spacing, &e.totalMs);
  return e;
}

// Largest distance in samples between a measured edge and its nominal
// sample (an edge at sample k has its 50 % point at k - 0.5).
double WorstEdge(const std::vector<wavtest::Tone>& got, const Expected& e) {
  // With a different number of tones, pairing them by index would mean nothing and could run past
  // the end; the huge value fails whatever limit the caller sets.
  if (got.size() != e.tones.size()) return 1e9;
  double worst = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // For example, a tone due at sample 4800 should cross half its height at 4799.5; measured at
    // 4799.7 it is 0.2 samples off.
    worst = std::max(worst, std::abs(got[i].on - (static_cast<double>(SampleAt(e.p, e.tones[i].onMs)) - 0.5)));
    worst = std::max(worst, std::abs(got[i].off - (static_cast<double>(SampleAt(e.p, e.tones[i].offMs)) - 0.5)));
  }
  return worst;
}

// The input as UTF-8 and, in kSent, the bytes expected to be keyed: the two-byte letters C3 BC and
// C3 B1 become the single bytes 81 and A4, and the final newline adds neither a tone nor length.
const char kText[] = "CQ CQ de Zeltran: paris 73, \xC3\xBC\xC3\xB1 = ok?\n";
const char kSent[] = "CQ CQ de Zeltran: paris 73, \x81\xA4 = ok?";

// ---- what is written ---------------------------------------------------------------

TEST_F(RenderCli, LosslessFilesHoldEveryEdgeOnItsSample) {
  WriteWhole(P("in.txt"), kText);
  struct Case {
    const char* out;
    // The numbers after the options repeat what the options ask for or, where one is absent, the
    // default the program must use: 60 characters a minute, spacing 0 and 48000 Hz in the first
    // row. The rows also cover both spellings, "--cpm 250" and "--cpm=97".
    std::vector<std::string> opts;
    int cpm, spacing, rate, format;
  };
  const Case cases[] = {
      {"a.wav", {}, 60, 0, 48000, SF_FORMAT_WAV},
      {"b.flac", {"--cpm", "250", "--spacing", "3"}, 250, 3, 48000, SF_FORMAT_FLAC},
      {"c.wav", {"--cpm=97", "--rate=44100", "--tone=700"}, 97, 0, 44100, SF_FORMAT_WAV},
      {"d.flac", {"--cpm", "120", "--rate", "8000"}, 120, 0, 8000, SF_FORMAT_FLAC},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--render", "in.txt", "-o", c.out};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    Outcome r = Zeltran(args);
    ASSERT_EQ(r.code, 0) << c.out << ": " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    rendertest::Decoded d = rendertest::Decode(P(c.out).string());
    ASSERT_TRUE(d.ok) << d.error;
    // The mask keeps only the container type; the sample encoding shares the same integer and
    // would spoil the comparison.
    EXPECT_EQ(d.format & SF_FORMAT_TYPEMASK, c.format);
    EXPECT_EQ(d.rate, c.rate);
    EXPECT_EQ(d.channels, 1);
    Expected e = Expect(kSent, c.cpm, c.spacing, c.rate);
    EXPECT_EQ(static_cast<std::int64_t>(d.samples.size()), RenderedLength(e.p, e.totalMs)) << c.out;
    // Only the c.wav row sets a tone. The size check comes first because the a.wav row has no
    // options to index.
    const int hz = c.opts.size() > 2 && c.opts[2] == "--tone=700" ? 700 : 600;
    auto tones = rendertest::FindSineTones(d.samples, c.rate, hz);
    ASSERT_EQ(tones.size(), e.tones.size()) << c.out;
    // Less than half a sample means that the edge is nearer to its own sample than to either
    // neighbour.
    EXPECT_LT(WorstEdge(tones, e), 0.5) << c.out;
  }
  // A file made anew gets the usual permissions, not those of a temporary file.
  struct stat st {};
  ASSERT_EQ(::stat(P("a.wav").c_str(), &st), 0);
  // The umask can only be read by setting it, so the lambda sets 0 and puts the old value back at
  // once. With a umask of 022 the expected mode is 0666 & ~022 = 0644, where a file from mkstemp
  // would have 0600.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
  EXPECT_EQ(Names(), (std::set<std::string>{"in.txt", "a.wav", "b.flac", "c.wav", "d.flac"}));
}

// Lossy coding smears the edges, so the limit is a time instead of half a sample: 1 ms is 48
// samples at 48000 Hz but only about 11 at 11025 Hz.
TEST_F(RenderCli, LossyFilesDecodeWithEveryEdgeWithinAMillisecond) {
  WriteWhole(P("in.txt"), kText);
  struct Case {
    const char* out;
    int rate;
  };
  const Case cases[] = {{"a.mp3", 48000}, {"b.mp3", 22050}, {"c.ogg", 48000}, {"d.ogg", 11025},
                        {"e.opus", 48000}, {"f.mp3", 44100}};
  for (const Case& c : cases) {
    Outcome r = Zeltran({"--render", "--cpm", "150", "--rate", std::to_string(c.rate), "in.txt", "-o", c.out});
    ASSERT_EQ(r.code, 0) << c.out << ": " << r.err;
    rendertest::Decoded d = rendertest::Decode(P(c.out).string());
    ASSERT_TRUE(d.ok) << c.out << ": " << d.error;
    // The nominal edges use the rate the decoder reports, not the one asked for, so that both
    // sides are counted in the same samples.
    Expected e = Expect(kSent, 150, 0, d.rate);
    auto tones = rendertest::FindSineTones(d.samples, d.rate, 600, 0.3);
    ASSERT_EQ(tones.size(), e.tones.size()) << c.out;
    const double worstMs = WorstEdge(tones, e) * 1000.0 / d.rate;
    EXPECT_LT(worstMs, 1.0) << c.out;
    // Printed on success too, so that a codec drifting towards the limit can be noticed before the
    // test fails.
    std::printf("  %-7s %5d Hz: worst edge %.3f ms from its place\n", c.out, d.rate, worstMs);
  }
}

TEST_F(RenderCli, TheSpeakerAndDacCarriersAsInTheProgram) {
  WriteWhole(P("in.txt"), "paris paris");
  for (const char* wave : {"square", "staircase"}) {
    const std::string out = std::string(wave) + ".wav";
    Outcome r = Zeltran({"--render", "--wave", wave, "in.txt", "-o", out});
    ASSERT_EQ(r.code, 0) << r.err;
    wavtest::WavFile w = wavtest::ReadWav(P(out).string());
    ASSERT_TRUE(w.ok) << w.error;
    wavtest::MeasureOptions mo;
    // Both names begin with "s", so the second letter tells them apart: "q" in square, "t" in
    // staircase.
    mo.carrier = wave[1] == 'q' ? wavtest::Carrier::Square : wavtest::Carrier::Staircase;
    mo.hz = 600;
    auto tones = wavtest::FindTones(w.samples, mo);
    Expected e = Expect("paris paris", 60, 0, 48000);
    EXPECT_LT(WorstEdge(tones, e), 0.5) << wave;
  }
}

// The first render is given no seed, so the key file is the only record of what was drawn, and the
// expected audio has to be built from it.
TEST_F(RenderCli, GroupsWithThePreambleAndTheirKey) {
  // The key in the group-file format beside the audio; the audio is the
  // preamble and exactly the groups of the key.
  Outcome r = Zeltran({"--render", "--groups", "12", "--lesson", "7", "--cpm", "200", "--key", "key.txt", "-o",
                   "lesson.wav"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string key = ReadWhole(P("key.txt"));
  // Five characters and a space for each group, the last one included: 12 * 6 = 72 bytes, with the
  // spaces at 5, 11, 17 and so on.
  ASSERT_EQ(key.size(), 12u * 6);
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i % 6 == 5) EXPECT_EQ(key[i], ' ');
    else EXPECT_NE(std::string("abstgjn").find(key[i]), std::string::npos) << key;
  }
  rendertest::Decoded d = rendertest::Decode(P("lesson.wav").string());
  ASSERT_TRUE(d.ok);
  // The key goes in with its trailing space, and the length check below holds for that whole text.
  Expected e = Expect("VVV = " + key, 200, 0, 48000);
  EXPECT_EQ(static_cast<std::int64_t>(d.samples.size()), RenderedLength(e.p, e.totalMs));
  EXPECT_LT(WorstEdge(rendertest::FindSineTones(d.samples, 48000, 600), e), 0.5);

  // Without --key the key is text on standard output; a seed draws the
  // same groups again; --set takes the characters given.
  Outcome a = Zeltran({"--render", "--groups", "30", "--set", "\xC3\xA4\xC3\xB1" "k2?", "--seed", "5", "-o", "a.flac"});
  // The same command but for the output name, so any difference in key or sound would come from
  // the draw.
  Outcome b = Zeltran({"--render", "--groups", "30", "--set", "\xC3\xA4\xC3\xB1" "k2?", "--seed", "5", "-o", "b.flac"});
  ASSERT_EQ(a.code, 0) << a.err;
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  ASSERT_EQ(a.out.back(), '\n');
  // With the seed fixed, whether this letter is among the groups drawn does not change from run to
  // run.
  EXPECT_NE(a.out.find("\xC3\xA4"), std::string::npos) << a.out;  // UTF-8 on standard output
  // Decoded samples are compared, not file bytes, so the test asks only for the same sound.
  EXPECT_EQ(rendertest::Decode(P("a.flac").string()).samples, rendertest::Decode(P("b.flac").string()).samples);
}

// ---- speeds in words per minute ------------------------------------------------------

// PARIS keyed four times at a speed in wpm: each word, measured in the file
// from one P to the next, lasts 60 / wpm seconds within 1 %.  With
// --standard-timing the effective speed is the one asked for; with the
// program's own timing it is the one the render says it set (the spacing
// nearest the speed asked), and within one spacing step of it.
TEST_F(RenderCli, AWordParisLastsItsShareOfAMinuteAtTheSpeedSet) {
  WriteWhole(P("paris.txt"), "paris paris paris paris");
  struct Case {
    std::vector<std::string> args;
    double askedWpm;  // 0: the render's own figure only
    const char* says;
  };
  const Case cases[] = {
      {{"--wpm", "20", "--effective", "10", "--standard-timing"}, 10, "104 cpm (20.0 wpm), spacing 0, standard timing: effective 10.0"},
      {{"--wpm", "25", "--effective", "18", "--standard-timing"}, 18, "130 cpm (25.0 wpm)"},
      {{"--wpm", "40", "--effective", "6", "--standard-timing"}, 6, "effective 6.0 wpm"},
      {{"--wpm", "13", "--effective", "12", "--standard-timing"}, 12, "effective 12.0 wpm"},
      {{"--cpm", "100", "--effective", "8", "--standard-timing"}, 8, "100 cpm (19.4 wpm)"},
      {{"--wpm", "20", "--standard-timing"}, 20, "effective 20.0 wpm"},
      {{"--wpm", "20", "--effective", "10"}, 0, "104 cpm (20.0 wpm), spacing 7: effective 10.2 wpm"},
      {{"--wpm", "15", "--effective", "12"}, 0, "78 cpm (15.0 wpm), spacing 1: effective 12.1 wpm"},
      {{"--wpm", "20"}, 0, "spacing 0: effective 17.9 wpm"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--render", "paris.txt", "-o", "paris.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    Outcome r = Zeltran(args);
    ASSERT_EQ(r.code, 0) << line << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << line << r.err;
    const std::size_t at = r.err.find("effective ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const double said = std::stod(r.err.substr(at + 10));
    if (c.askedWpm > 0) {
      EXPECT_NEAR(said, c.askedWpm, 0.05) << line << r.err;
    }
    rendertest::Decoded d = rendertest::Decode(P("paris.wav").string());
    ASSERT_TRUE(d.ok) << d.error;
    const auto tones = rendertest::FindSineTones(d.samples, 48000, 600);
    ASSERT_EQ(tones.size(), 4u * 14u) << line;  // PARIS: 14 elements
    const double wordSamples = 48000.0 * 60.0 / (c.askedWpm > 0 ? c.askedWpm : said);
    for (int w = 0; w < 3; ++w)
      EXPECT_NEAR(tones[14 * (w + 1)].on - tones[14 * w].on, wordSamples, 0.01 * wordSamples) << line << "word " << w;
  }
}

TEST_F(RenderCli, SpeedsInWpmThatCannotBeMetAreRefused) {
  WriteWhole(P("in.txt"), "paris");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--wpm", "1"}, "Character speed out of range (2-48 wpm): 1"},
      {{"--wpm", "49"}, "Character speed out of range"},
      {{"--effective", "0", "--standard-timing"}, "Effective speed out of range (2-48 wpm): 0"},
      {{"--wpm", "fast"}, "Not a whole number: --wpm fast"},
      {{"--wpm", "20", "--cpm", "100"}, "either --cpm or --wpm"},
      {{"--effective", "10", "--spacing", "3"}, "either --spacing or --effective"},
      {{"--standard-timing=yes"}, "Unknown option"},
  };
  const std::set<std::string> before = Names();
  for (const Case& c : cases) {
    std::vector<std::string> args{"--render", "in.txt", "-o", "out.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = Zeltran(args);
    EXPECT_EQ(r.code, 1) << c.says << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(Names(), before) << c.says;
  }
  // With standard timing the spacing adds to the spread: both are taken.
  Outcome r = Zeltran({"--render", "in.txt", "-o", "out.wav", "--effective", "10", "--spacing", "3", "--standard-timing"});
  EXPECT_EQ(r.code, 0) << r.err;
}

// The learning options' draw with flags of its own: --free lets a character
// follow itself, which the rule never does; --drill draws the weak ones of
// PROGRESS.CSV in this folder more often.  A key of a lesson, checked,
// records that lesson.
TEST_F(RenderCli, GroupsDrawnFreelyOrDrilledAndALessonsKeyChecked) {
  auto doubles = [](const std::string& key) {
    int n = 0;
    std::string chars;
    for (char c : key)
      if (c != ' ' && c != '\n') chars.push_back(c);
    for (std::size_t i = 1; i < chars.size(); ++i) n += chars[i] == chars[i - 1];
    return n;
  };
  Outcome rule = Zeltran({"--render", "--groups", "200", "--lesson", "5", "--seed", "3", "-o", "r.wav"});
  Outcome free = Zeltran({"--render", "--groups", "200", "--lesson", "5", "--seed", "3", "--free", "-o", "f.wav"});
  ASSERT_EQ(rule.code, 0) << rule.err;
  ASSERT_EQ(free.code, 0) << free.err;
  EXPECT_EQ(doubles(rule.out), 0);
  EXPECT_GT(doubles(free.out), 100);  // about one in five of 1000
  WriteWhole(P("PROGRESS.CSV"),
             "date,time,cpm,wpm,effective wpm,spacing,lesson,set,sent,correct,accuracy %,characters\n"
             "2027-01-01,08:00,60,11.5,10.7,0,5,\"abstg\",500,400,80,\"a100/100 b100/100 s100/100 t100/100 g100/0 \"\n");
  Outcome drill = Zeltran({"--render", "--groups", "200", "--lesson", "5", "--seed", "3", "--drill", "-o", "d.wav"});
  ASSERT_EQ(drill.code, 0) << drill.err;
  auto count = [](const std::string& s, char c) { return std::count(s.begin(), s.end(), c); };
  // Under the rule g comes at most every third place: drilled, near that
  // (a third, against a fifth drawn as often as the others).
  EXPECT_GT(2 * count(drill.out, 'g'), 3 * count(drill.out, 'a')) << drill.out.substr(0, 120);
  EXPECT_GT(count(drill.out, 'g'), 250);

  ASSERT_EQ(Zeltran({"--render", "--groups", "50", "--lesson", "5", "--key", "key.txt", "-o", "k.wav"}).code, 0);
  WriteWhole(P("copy.txt"), ReadWhole(P("key.txt")));
  fs::remove(P("PROGRESS.CSV"));
  Outcome check = Zeltran({"--check", "key.txt", "copy.txt", "--cpm", "60"});
  ASSERT_EQ(check.code, 0) << check.err;
  const std::string history = ReadWhole(P("PROGRESS.CSV"));
  EXPECT_NE(history.find(",0,5,\"abstg\",250,250,100,"), std::string::npos) << history;
  EXPECT_NE(history.find(",clean,groups\n"), std::string::npos) << history;
}

// ---- what is refused -----------------------------------------------------------------

TEST_F(RenderCli, BadInputIsRefusedAndNothingIsLeftUnderTheName) {
  WriteWhole(P("in.txt"), "paris");
  WriteWhole(P("odd.txt"), "a+b");
  WriteWhole(P("blank.txt"), " \r\n\t");
  WriteWhole(P("bin.dat"), std::string("RIFF\0\0\0\0WAVE", 12));
  WriteWhole(P("latin1.txt"), "caf\xE9");
  fs::create_directory(P("folder.wav"));
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {{"in.txt", "-o", "out.xyz"}, 1, "Unknown audio file type"},
      {{"in.txt", "-o", "out"}, 1, "Unknown audio file type"},
      {{"nosuch.txt", "-o", "out.wav"}, 2, "nosuch.txt (No such file or directory)"},
      {{"bin.dat", "-o", "out.wav"}, 2, "not text, it holds a control byte: bin.dat, offset 4 (byte 00h)"},
      {{"latin1.txt", "-o", "out.wav"}, 2, "latin1.txt, offset 3 (byte E9h)"},
      {{"blank.txt", "-o", "out.wav"}, 2, "nothing to send"},
      {{"--strict", "odd.txt", "-o", "out.wav"}, 2, "(+)"},
      {{"--cpm", "9", "in.txt", "-o", "out.wav"}, 1, "Speed out of range"},
      {{"--cpm", "251", "in.txt", "-o", "out.wav"}, 1, "Speed out of range"},
      {{"--cpm", "fast", "in.txt", "-o", "out.wav"}, 1, "Not a whole number"},
      {{"--tone", "49", "in.txt", "-o", "out.wav"}, 1, "Tone out of range"},
      {{"--tone", "10001", "in.txt", "-o", "out.wav"}, 1, "Tone out of range"},
      {{"--spacing", "31", "in.txt", "-o", "out.wav"}, 1, "spacing out of range"},
      {{"--tone", "5000", "--rate", "8000", "in.txt", "-o", "out.wav"}, 1, "below half the sample rate"},
      {{"--rate", "96000", "in.txt", "-o", "out.mp3"}, 1, "does not take the sample rate"},
      {{"--wave", "saw", "in.txt", "-o", "out.wav"}, 1, "Unknown waveform"},
      {{"--speed", "60", "in.txt", "-o", "out.wav"}, 1, "Unknown option: --speed"},
      {{"in.txt", "-o"}, 1, "needs a value"},
      {{"in.txt"}, 1, "No output file"},
      {{"in.txt", "odd.txt", "-o", "out.wav"}, 1, "More than one input"},
      {{"in.txt", "--set", "abc", "-o", "out.wav"}, 1, "only with --groups: --set"},
      {{"in.txt", "--free", "-o", "out.wav"}, 1, "only with --groups: --free"},
      {{"in.txt", "--drill", "-o", "out.wav"}, 1, "only with --groups: --drill"},
      {{"--groups", "5", "in.txt", "-o", "out.wav"}, 1, "not both"},
      {{"--groups", "0", "-o", "out.wav"}, 1, "groups out of range"},
      {{"--groups", "5", "--set", "ab+", "-o", "out.wav"}, 1, "no Morse code: +"},
      {{"--groups", "5", "--lesson", "0", "-o", "out.wav"}, 1, "Lesson out of range"},
      {{"--groups", "5", "--lesson", "3", "--set", "ab", "-o", "out.wav"}, 1, "--set or --lesson"},
      {{"in.txt", "-o", "folder.wav"}, 2, "Is a directory"},
      {{"in.txt", "-o", "nodir/out.wav"}, 2, "Cannot write the audio file: nodir/out.wav"},
      {{"--groups", "5", "--key", "nodir/key.txt", "-o", "out.wav"}, 2, "Cannot write the answer key"},
  };
  const std::set<std::string> before = Names();
  for (const Case& c : cases) {
    std::vector<std::string> args{"--render"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = Zeltran(args);
    std::string line = args[1];
    for (std::size_t i = 2; i < args.size(); ++i) line += " " + args[i];
    EXPECT_EQ(r.code, c.code) << line << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << line << "\n" << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "") << line;
    EXPECT_EQ(Names(), before) << line;
  }
}

TEST_F(RenderCli, AFailedRenderLeavesTheOldFileAsItWas) {
  WriteWhole(P("out.mp3"), "the old file");
  // The literal is split because E and F are hex digits and would be read as part of the \x7F
  // escape. The length of 8 keeps the final zero byte.
  WriteWhole(P("bin.dat"), std::string("\x7F" "ELF\x02\x01\x01\0", 8));
  Outcome r = Zeltran({"--render", "bin.dat", "-o", "out.mp3"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(ReadWhole(P("out.mp3")), "the old file");
  // A good render replaces it whole.
  WriteWhole(P("in.txt"), "e");
  // A single "e" is one dot, the shortest text that still gives a tone.
  ASSERT_EQ(Zeltran({"--render", "in.txt", "-o", "out.mp3"}).code, 0);
  EXPECT_TRUE(rendertest::Decode(P("out.mp3").string()).ok);
  EXPECT_EQ(Names(), (std::set<std::string>{"out.mp3", "bin.dat", "in.txt"}));
}

TEST_F(RenderCli, AProtectedFileOrFolderIsNotGotRound) {
  // Renaming over a file needs only the folder's permission: a file the
  // user may not write must still be refused.  Run in a user namespace of
  // its own, where even root's files keep their permission bits.
  RunOptions ns;
  // unshare -U without a mapping leaves the program no special rights over the test's files, so
  // the permission bits set below count even when the tests run as root.
  ns.prefix = {"unshare", "-U"};
  // A harmless run as a probe: it fails both where unshare is not installed and where the system
  // forbids user namespaces.
  if (Zeltran({"--version"}, ns).code != 0)
    GTEST_SKIP() << "no user namespaces here";
  WriteWhole(P("in.txt"), "paris");
  WriteWhole(P("kept.wav"), "protected");
  fs::permissions(P("kept.wav"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(P("ro"));
  // Read and search rights stay, so that the test can still list the folder; without the write
  // right no file can be created in it.
  fs::permissions(P("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  Outcome a = Zeltran({"--render", "in.txt", "-o", "kept.wav"}, ns);
  EXPECT_EQ(a.code, 2);
  EXPECT_NE(a.err.find("kept.wav (Permission denied)"), std::string::npos) << a.err;
  EXPECT_EQ(ReadWhole(P("kept.wav")), "protected");
  Outcome b = Zeltran({"--render", "in.txt", "-o", "ro/new.wav"}, ns);
  EXPECT_EQ(b.code, 2);
  EXPECT_NE(b.err.find("ro/new.wav (Permission denied)"), std::string::npos) << b.err;
  // Names does not look into subfolders, so a temporary file left in here has to be looked for
  // separately.
  EXPECT_TRUE(fs::is_empty(P("ro")));
  // The protected file is now the target of the answer key. The refusal must also leave no out.wav
  // behind, which the set of names below checks.
  Outcome c = Zeltran({"--render", "--groups", "3", "--key", "kept.wav", "-o", "out.wav"}, ns);
  EXPECT_EQ(c.code, 2);
  EXPECT_EQ(Names(), (std::set<std::string>{"in.txt", "kept.wav", "ro"}));
}

TEST_F(RenderCli, AnInterruptedRenderLeavesNoFile) {
  // Long enough to be caught half-way: about an hour of Morse per thousand
  // characters at the slowest speed.
  std::string text;
  // 4000 * 6 = 24000 characters, far more sound than can be rendered before the signal arrives.
  for (int i = 0; i < 4000; ++i) text += "paris ";
  WriteWhole(P("in.txt"), text);
  const fs::path out = ctl_ / "out";
  // Forked by hand because Zeltran returns only after the program has ended, and this test needs
  // the process id while it runs.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::chdir(dir_.c_str());
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(ZELTRAN_BINARY, ZELTRAN_BINARY, "--render", "--cpm", "10", "in.txt", "-o", "long.flac",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait until the temporary file has grown, then interrupt.
  bool writing = false;
  // Up to 2000 looks with 5 ms between them, so about 10 s before giving up.
  for (int i = 0; i < 2000 && !writing; ++i) {
    // rfind with position 0 tests for a prefix; what follows it in the temporary name is left
    // open. Asking for more than 100000 bytes makes sure that sound is being written and the file
    // has not merely been created.
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind(".long.flac.", 0) == 0 && e.file_size() > 100000) writing = true;
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGINT);
  // The child is signalled and reaped before the assertion on writing, which may leave the test
  // early and would otherwise leave it running.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(writing) << "the render never got under way";
  // The program must die of the signal itself; a normal exit with 130 would not do, since a
  // calling shell could not tell that it was interrupted.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(Names(), (std::set<std::string>{"in.txt"}));
}

// ---- a text as a stream -------------------------------------------------------------

// A text of more than a few of the pieces it is read in, with characters of
// two bytes across the pieces' ends, long runs of blanks and characters
// without a code, and little to send (a short file).
std::string LongSparseText() {
  std::string text;
  for (int w = 0; w < 120; ++w) {
    text += w % 3 ? "paris" : "\xC3\xBC" "ber";
    for (int k = 0; k < 200; ++k) text += k % 7 ? " \t" : "\xC3\xA9[\r\n";
  }
  return text;
}

// The bytes of a WAV file's data chunk.
std::string DataChunk(const fs::path& path) {
  const wavtest::WavFile w = wavtest::ReadWav(path.string());
  if (!w.ok) return "unreadable: " + w.error;
  return ReadWhole(path).substr(w.dataOffset, w.dataSize);
}

// Runs zeltran with its standard input from a pipe fed with `file`.
RunOptions FromPipe(const fs::path& file) {
  RunOptions o;
  o.prefix = {"sh", "-c", "cat \"$ZT_TEXT\" | exec \"$0\" \"$@\""};
  o.env = {{"ZT_TEXT", file.string()}};
  return o;
}

TEST_F(RenderCli, AStreamedRenderHoldsTheSamplesOfTheOnePieceRender) {
  const std::string text = LongSparseText();
  ASSERT_GT(text.size(), 3 * 16384u);
  WriteWhole(P("in.txt"), text);
  // The one-piece render: the whole text decoded, keyed and rendered at
  // once, written through the same writer.
  RenderParams p;
  p.dotMs = DeriveDotMs(250);
  p.sampleRate = 8000;
  const PreparedText whole = PrepareText(text, TextEncoding::Utf8);
  std::int64_t total = 0;
  const std::vector<KeyedTone> tones = KeyBytes(whole.send, p.dotMs, 0, &total);
  {
    AudioFileWriter w;
    std::string why;
    ASSERT_TRUE(w.Open((ctl_ / "whole.wav").string(), AudioFormatForPath("x.wav"), 8000, RenderedLength(p, total),
                       why))
        << why;
    ASSERT_TRUE(RenderMorse(p, tones, total, [&](const float* s, int n) { return w.Write(s, n); }));
    ASSERT_TRUE(w.Commit(why)) << why;
  }
  const std::string reference = ReadWhole(ctl_ / "whole.wav");
  ASSERT_GT(reference.size(), 100000u);
  // From the file (read twice) and from a pipe (read once).
  Outcome a = Zeltran({"--render", "--cpm", "250", "--rate", "8000", "in.txt", "-o", "file.wav"});
  ASSERT_EQ(a.code, 0) << a.err;
  Outcome b = Zeltran({"--render", "--cpm", "250", "--rate", "8000", "-", "-o", "pipe.wav"}, FromPipe(P("in.txt")));
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(a.err, b.err);
  EXPECT_NE(a.err.find("skipped: " + std::to_string(whole.skippedCount) + " ("), std::string::npos) << a.err;
  EXPECT_TRUE(ReadWhole(P("file.wav")) == reference) << "the file's render differs from the one-piece render";
  EXPECT_TRUE(DataChunk(P("pipe.wav")) == DataChunk(ctl_ / "whole.wav"))
      << "the pipe's render differs from the one-piece render";
}

TEST_F(RenderCli, AFaultLateInAPipeDropsWhatWasWritten) {
  const std::string good = LongSparseText();
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> opts;
    std::string says;
  };
  const Case cases[] = {
      {"control byte", good + std::string("\0tail", 5), {},
       "not text, it holds a control byte: -, offset " + std::to_string(good.size()) + " (byte 00h)"},
      {"Latin-1", good + "caf\xE9", {}, "-, offset " + std::to_string(good.size() + 3) + " (byte E9h)"},
      {"strict", good, {"--strict"}, "([ \xC3\xA9)"},
      {"blanks only", std::string(40000, ' ') + "[]", {}, "nothing to send"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWhole(ctl_ / "in.txt", c.text);
    const std::set<std::string> before = Names();
    std::vector<std::string> args{"--render", "--cpm", "250", "--rate", "8000"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    args.insert(args.end(), {"-", "-o", "out.wav"});
    Outcome r = Zeltran(args, FromPipe(ctl_ / "in.txt"));
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(Names(), before);
  }
}

// ---- the files named -------------------------------------------------------------

// Sets a file's times an hour back.
void Age(const fs::path& p) {
  const auto t = fs::last_write_time(p) - std::chrono::hours(1);
  fs::last_write_time(p, t);
}

TEST_F(RenderCli, AKeyThatIsTheAudioFileIsRefusedBeforeAnythingIsWritten) {
  WriteWhole(P("same.wav"), "the old file");
  fs::create_directory(P("sub"));
  fs::create_symlink("same.wav", P("link.wav"));
  fs::create_hard_link(P("same.wav"), P("hard.wav"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool keyToStdout;
  };
  const Case cases[] = {
      {"the same name", {"--key", "same.wav", "-o", "same.wav"}, false},
      {"the same name, new", {"--key", "new.wav", "-o", "new.wav"}, false},
      {"another spelling", {"--key", "./sub/../same.wav", "-o", "same.wav"}, false},
      {"a new file, another spelling", {"--key", "sub/../new.wav", "-o", "./new.wav"}, false},
      {"the key through a link", {"--key", "link.wav", "-o", "same.wav"}, false},
      {"the audio through a link", {"--key", "same.wav", "-o", "link.wav"}, false},
      {"a hard link", {"--key", "hard.wav", "-o", "same.wav"}, false},
      {"standard output sent to it", {"-o", "same.wav"}, true},
      {"standard output sent to it through a link", {"-o", "link.wav"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--render", "--groups", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOptions o;
    // As a shell's "> same.wav" would: the file is emptied before the
    // program starts, so it is written back for the next case.
    if (c.keyToStdout) o.stdoutPath = P("same.wav").string();
    const std::set<std::string> before = Names();
    Outcome r = Zeltran(args, o);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("The answer key would be written over the audio file: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(Names(), before);
    if (!c.keyToStdout) {
      EXPECT_EQ(ReadWhole(P("same.wav")), "the old file");
    }
    EXPECT_TRUE(fs::is_symlink(P("link.wav")));
    WriteWhole(P("same.wav"), "the old file");
  }
  // Another file for the key is taken, through a link too.
  fs::create_symlink("sub/key.txt", P("keylink.txt"));
  Outcome ok = Zeltran({"--render", "--groups", "3", "--key", "keylink.txt", "-o", "same.wav"});
  ASSERT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(ReadWhole(P("sub/key.txt")).size(), 18u);
  EXPECT_TRUE(rendertest::Decode(P("same.wav").string()).ok);
}

TEST_F(RenderCli, ALinkGivenAsOutIsFollowedAndItsFileReplacedWhole) {
  fs::create_directory(P("sub"));
  WriteWhole(P("sub/target.wav"), "the old file");
  WriteWhole(P("in.txt"), "paris");
  struct Case {
    const char* name;
    const char* link;    // made in the scratch folder
    const char* leadsTo;
    const char* file;    // the file the render must write
  };
  const Case cases[] = {
      {"a relative link into a folder", "a.wav", "sub/target.wav", "sub/target.wav"},
      {"a link to a link", "b.wav", "a.wav", "sub/target.wav"},
      {"a link to nothing yet", "c.wav", "sub/new.wav", "sub/new.wav"},
      {"an absolute link", "d.flac", "", "sub/abs.flac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string to = *c.leadsTo ? std::string(c.leadsTo) : P(c.file).string();
    fs::create_symlink(to, P(c.link));
    Outcome r = Zeltran({"--render", "in.txt", "-o", c.link});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(P(c.link)));
    EXPECT_EQ(fs::read_symlink(P(c.link)).string(), to);
    const rendertest::Decoded d = rendertest::Decode(P(c.file).string());
    EXPECT_TRUE(d.ok) << d.error;
    EXPECT_GT(d.samples.size(), 48000u);
    WriteWhole(P("sub/target.wav"), "the old file");
  }
  // No temporary file is left in either folder.
  EXPECT_EQ(Names(), (std::set<std::string>{"in.txt", "sub", "a.wav", "b.wav", "c.wav", "d.flac"}));
  std::set<std::string> inSub;
  for (const auto& e : fs::directory_iterator(P("sub"))) inSub.insert(e.path().filename().string());
  EXPECT_EQ(inSub, (std::set<std::string>{"target.wav", "new.wav", "abs.flac"}));
  // A loop of links is refused with the system's reason.
  fs::create_symlink("loop2.wav", P("loop1.wav"));
  fs::create_symlink("loop1.wav", P("loop2.wav"));
  Outcome loop = Zeltran({"--render", "in.txt", "-o", "loop1.wav"});
  EXPECT_EQ(loop.code, 2);
  EXPECT_NE(loop.err.find("loop1.wav (Too many levels of symbolic links)"), std::string::npos) << loop.err;
}

TEST_F(RenderCli, TheLeftoversOfAKilledRenderAreRemovedByTheNextAndNothingElse) {
  // A render killed (SIGKILL: no handler runs) while it writes.
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "paris ";
  WriteWhole(P("in.txt"), text);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::chdir(dir_.c_str());
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(ZELTRAN_BINARY, ZELTRAN_BINARY, "--render", "--cpm", "10", "in.txt", "-o", "out.wav",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string killed;
  for (int i = 0; i < 2000 && killed.empty(); ++i) {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind(".out.wav.zeltran-", 0) == 0 && e.file_size() > 100000)
        killed = e.path().filename().string();
    if (killed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_FALSE(killed.empty()) << "the render never got under way";
  ASSERT_TRUE(fs::exists(P(killed)));
  // A fresh leftover may be a render that has only just begun: it stays.
  WriteWhole(P("short.txt"), "e");
  ASSERT_EQ(Zeltran({"--render", "short.txt", "-o", "out.wav"}).code, 0);
  EXPECT_TRUE(fs::exists(P(killed)));
  Age(P(killed));
  // Names that are not a temporary file of this OUT, a fresh one, one that
  // a render still holds, and a link under such a name all stay.
  const char* kept[] = {".out.wav.zeltran-fresh1", ".out.wav.zeltran-held00", ".other.wav.zeltran-Ab3xYz",
                        ".out.wav.zeltran-abc",   ".out.wav.zeltran-abcdefg", "out.wav.zeltran-Ab3xYz",
                        ".out.wav.zeltran-ab-def", ".out.wav.backup",         ".out.wav.Ab3xYz"};
  for (const char* n : kept) {
    WriteWhole(P(n), "keep");
    if (std::string(n) != ".out.wav.zeltran-fresh1") Age(P(n));
  }
  int held = ::open(P(".out.wav.zeltran-held00").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  fs::create_symlink("in.txt", P(".out.wav.zeltran-link00"));
  Outcome r = Zeltran({"--render", "short.txt", "-o", "out.wav"});
  ::close(held);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(P(killed))) << killed;
  for (const char* n : kept) EXPECT_EQ(ReadWhole(P(n)), "keep") << n;
  EXPECT_TRUE(fs::is_symlink(P(".out.wav.zeltran-link00")));
  EXPECT_EQ(ReadWhole(P("in.txt")), text);
}

TEST_F(RenderCli, LessonAndSeedTakeTheirWholeRangesAndSayThem) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;  // on standard error, or "" for none
  };
  const Case cases[] = {
      {{"--lesson", "40"}, 0, ""},
      {{"--lesson", "41"}, 1, "Lesson out of range (1-40): 41"},
      {{"--lesson", "32767"}, 1, "Lesson out of range (1-40): 32767"},
      {{"--lesson", "32768"}, 1, "Lesson out of range (1-40): 32768"},
      {{"--lesson", "99999999999999999999"}, 1, "Lesson out of range (1-40): 99999999999999999999"},
      {{"--lesson", "0000000000000000000000007"}, 0, ""},
      {{"--seed", "0"}, 0, ""},
      {{"--seed", "999999999999999999"}, 0, ""},
      {{"--seed", "18446744073709551615"}, 0, ""},
      {{"--seed", "18446744073709551616"}, 1, "Seed out of range (0-18446744073709551615): 18446744073709551616"},
      {{"--seed", "123456789012345678901234567890"}, 1,
       "Seed out of range (0-18446744073709551615): 123456789012345678901234567890"},
      {{"--seed", "-1"}, 1, "Not a whole number: --seed -1"},
      {{"--seed", "12a"}, 1, "Not a whole number: --seed 12a"},
      {{"--cpm", "100000000000000000000"}, 1, "Speed out of range (10-250 cpm): 100000000000000000000"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--render", "--groups", "2", "-o", "out.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string line = c.args[0] + " " + c.args[1];
    Outcome r = Zeltran(args);
    EXPECT_EQ(r.code, c.code) << line << "\n" << r.err;
    EXPECT_EQ(r.err, *c.says ? std::string("zeltran: ") + c.says + "\n" : "") << line;
  }
  // The largest seed draws the same groups every time, and others than the
  // one below it.
  auto groups = [&](const char* seed) {
    return Zeltran({"--render", "--groups", "20", "--seed", seed, "-o", "s.wav"}).out;
  };
  EXPECT_EQ(groups("18446744073709551615"), groups("18446744073709551615"));
  EXPECT_NE(groups("18446744073709551615"), groups("18446744073709551614"));
}

// ---- no terminal, no device; progress only on a terminal --------------------------

TEST_F(RenderCli, OpensNoTerminalAndNoDevice) {
  WriteWhole(P("in.txt"), "paris");
  RunOptions o;
  // Kept outside the scratch folder and used as a marker: a device path that is opened shows up by
  // its name in the trace below.
  const fs::path dev = ctl_ / "devices";
  fs::create_directory(dev);
  o.env = {{"ZELTRAN_AUDIO", "wav:" + (dev / "session.wav").string()},
           {"ZELTRAN_LPT1", (dev / "lpt1").string()},
           {"ZELTRAN_COM1", (dev / "com1").string()},
           {"ZELTRAN_COM2", (dev / "com2").string()},
           {"ZELTRAN_GAMEPORT", "serial:" + (dev / "com3").string()},
           {"TERM", "xterm-256color"}};
  // Opening a FIFO for reading or writing alone blocks until the other end is opened, so a program
  // that touches one of these lines hangs instead of passing unnoticed. The sound file and lpt1
  // are not made beforehand, so their mere existence would give them away.
  for (const char* name : {"com1", "com2", "com3"}) ASSERT_EQ(::mkfifo((dev / name).c_str(), 0600), 0);
  Outcome r = Zeltran({"--render", "in.txt", "-o", "out.wav"}, o);
  ASSERT_EQ(r.code, 0) << r.err;  // a FIFO opened for the serial line would have hung it
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(fs::exists(dev / "session.wav"), false);
  EXPECT_EQ(fs::exists(dev / "lpt1"), false);
  // Under strace, where it is installed and may trace: no device is opened
  // at all.
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0) {
    // The copy keeps the device settings, so the traced run has the same devices on offer.
    RunOptions s = o;
    s.prefix = {"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", (ctl_ / "trace").string()};
    s.env["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak checker cannot run under ptrace
    Outcome t = Zeltran({"--render", "in.txt", "-o", "out2.wav"}, s);
    ASSERT_EQ(t.code, 0) << t.err;
    const std::string trace = ReadWhole(ctl_ / "trace");
    // With no lines the loop below would check nothing and pass.
    ASSERT_FALSE(trace.empty());
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      // The opening quote ties the match to paths that begin with /dev/; of these only /dev/null
      // may be opened.
      if (line.find("\"/dev/") != std::string::npos) {
        EXPECT_NE(line.find("\"/dev/null\""), std::string::npos) << line;
      }
      EXPECT_EQ(line.find(dev.string()), std::string::npos) << line;
    }
  }
}

TEST_F(RenderCli, ProgressOnlyWhenStandardErrorIsATerminal) {
  WriteWhole(P("in.txt"), "paris paris paris");
  RunOptions tty;
  tty.stderrOnPty = true;
  // A delay of 0 lets progress appear even in a render this short.
  tty.env = {{"ZELTRAN_PROGRESS_AFTER_MS", "0"}};
  Outcome a = Zeltran({"--render", "in.txt", "-o", "a.flac"}, tty);
  ASSERT_EQ(a.code, 0) << a.err;
  // The carriage return takes the cursor back to the start of the line, so progress redraws one
  // line.
  EXPECT_NE(a.err.find("\rRendering"), std::string::npos) << a.err;
  EXPECT_NE(a.err.find("100 % (0:"), std::string::npos) << a.err;
  RunOptions file;
  // The same delay of 0 as before, so the silence below can only come from standard error being a
  // file.
  file.env = tty.env;
  Outcome b = Zeltran({"--render", "in.txt", "-o", "b.flac"}, file);
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(b.err, "");
  // On a terminal, a short render shows nothing.
  RunOptions quick;
  quick.stderrOnPty = true;
  Outcome c = Zeltran({"--render", "in.txt", "-o", "c.flac"}, quick);
  ASSERT_EQ(c.code, 0);
  EXPECT_EQ(c.err, "");
}

TEST_F(RenderCli, SkippedCharactersAreCountedInOneLine) {
  // Six skipped characters: two plus signs, two brackets and two accented letters. The message
  // counts each occurrence but names each character once, in order of first appearance.
  WriteWhole(P("in.txt"), "a+b+c [x] \xC3\xA9t\xC3\xA9");
  RunOptions o;
  // "-" as the input makes the program read standard input, which is this file.
  o.stdinPath = P("in.txt").string();
  Outcome r = Zeltran({"--render", "-", "-o", "out.ogg"}, o);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zeltran: Characters with no Morse code were skipped: 6 (+ [ ] \xC3\xA9)\n");
  EXPECT_TRUE(fs::exists(P("out.ogg")));
}

TEST_F(RenderCli, HelpListsTheModesWithAnExampleEach) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--render", "--help"}}) {
    Outcome r = Zeltran(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("zeltran --render"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("book.mp3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--lesson 10"), std::string::npos) << r.out;
  }
  // This name is asked of the general help only, not of the help for --render.
  EXPECT_NE(Zeltran({"--help"}).out.find("zeltran-start"), std::string::npos);
}

}  // namespace
