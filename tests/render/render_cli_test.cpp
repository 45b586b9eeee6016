// The binary's render mode, run without a terminal: what it writes, what
// it refuses, and that a refused or interrupted render leaves no file.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <pty.h>
#include <signal.h>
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
#include "render/groups.h"
#include "render/morse_audio.h"
#include "tests/render/render_measure.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int code = -1;  // exit code, or 128 + signal
  std::string out, err;
};

struct RunOptions {
  std::vector<std::string> prefix;  // a command the binary runs under
  std::map<std::string, std::string> env;
  std::string stdinPath = "/dev/null";
  bool stderrOnPty = false;
  bool newSession = true;  // no controlling terminal
};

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
    char tmpl[] = "/tmp/zeltran-render-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ctl_ = dir_.string() + ".ctl";
    fs::create_directory(ctl_);
  }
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
      int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    r.out = ReadWhole(outPath);
    if (!o.stderrOnPty) r.err = ReadWhole(errPath);
    return r;
  }

  // The names in the scratch folder.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path dir_, ctl_;
};

// The tones a render of `bytes` must hold, in samples of the file.
struct Expected {
  std::vector<KeyedTone> tones;
  std::int64_t totalMs = 0;
  RenderParams p;
};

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
  if (got.size() != e.tones.size()) return 1e9;
  double worst = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    worst = std::max(worst, std::abs(got[i].on - (static_cast<double>(SampleAt(e.p, e.tones[i].onMs)) - 0.5)));
    worst = std::max(worst, std::abs(got[i].off - (static_cast<double>(SampleAt(e.p, e.tones[i].offMs)) - 0.5)));
  }
  return worst;
}

const char kText[] = "CQ CQ de Zeltran: paris 73, \xC3\xBC\xC3\xB1 = ok?\n";
const char kSent[] = "CQ CQ de Zeltran: paris 73, \x81\xA4 = ok?";

// ---- what is written ---------------------------------------------------------------

TEST_F(RenderCli, LosslessFilesHoldEveryEdgeOnItsSample) {
  WriteWhole(P("in.txt"), kText);
  struct Case {
    const char* out;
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
    EXPECT_EQ(d.format & SF_FORMAT_TYPEMASK, c.format);
    EXPECT_EQ(d.rate, c.rate);
    EXPECT_EQ(d.channels, 1);
    Expected e = Expect(kSent, c.cpm, c.spacing, c.rate);
    EXPECT_EQ(static_cast<std::int64_t>(d.samples.size()), RenderedLength(e.p, e.totalMs)) << c.out;
    const int hz = c.opts.size() > 2 && c.opts[2] == "--tone=700" ? 700 : 600;
    auto tones = rendertest::FindSineTones(d.samples, c.rate, hz);
    ASSERT_EQ(tones.size(), e.tones.size()) << c.out;
    EXPECT_LT(WorstEdge(tones, e), 0.5) << c.out;
  }
  // A file made anew gets the usual permissions, not those of a temporary file.
  struct stat st {};
  ASSERT_EQ(::stat(P("a.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
  EXPECT_EQ(Names(), (std::set<std::string>{"in.txt", "a.wav", "b.flac", "c.wav", "d.flac"}));
}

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
    Expected e = Expect(kSent, 150, 0, d.rate);
    auto tones = rendertest::FindSineTones(d.samples, d.rate, 600, 0.3);
    ASSERT_EQ(tones.size(), e.tones.size()) << c.out;
    const double worstMs = WorstEdge(tones, e) * 1000.0 / d.rate;
    EXPECT_LT(worstMs, 1.0) << c.out;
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
    mo.carrier = wave[1] == 'q' ? wavtest::Carrier::Square : wavtest::Carrier::Staircase;
    mo.hz = 600;
    auto tones = wavtest::FindTones(w.samples, mo);
    Expected e = Expect("paris paris", 60, 0, 48000);
    EXPECT_LT(WorstEdge(tones, e), 0.5) << wave;
  }
}

TEST_F(RenderCli, GroupsWithThePreambleAndTheirKey) {
  // The key in the group-file format beside the audio; the audio is the
  // preamble and exactly the groups of the key.
  Outcome r = Zeltran({"--render", "--groups", "12", "--lesson", "7", "--cpm", "200", "--key", "key.txt", "-o",
                   "lesson.wav"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string key = ReadWhole(P("key.txt"));
  ASSERT_EQ(key.size(), 12u * 6);
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i % 6 == 5) EXPECT_EQ(key[i], ' ');
    else EXPECT_NE(std::string("abstgjn").find(key[i]), std::string::npos) << key;
  }
  rendertest::Decoded d = rendertest::Decode(P("lesson.wav").string());
  ASSERT_TRUE(d.ok);
  Expected e = Expect("VVV = " + key, 200, 0, 48000);
  EXPECT_EQ(static_cast<std::int64_t>(d.samples.size()), RenderedLength(e.p, e.totalMs));
  EXPECT_LT(WorstEdge(rendertest::FindSineTones(d.samples, 48000, 600), e), 0.5);

  // Without --key the key is text on standard output; a seed draws the
  // same groups again; --set takes the characters given.
  Outcome a = Zeltran({"--render", "--groups", "30", "--set", "\xC3\xA4\xC3\xB1" "k2?", "--seed", "5", "-o", "a.flac"});
  Outcome b = Zeltran({"--render", "--groups", "30", "--set", "\xC3\xA4\xC3\xB1" "k2?", "--seed", "5", "-o", "b.flac"});
  ASSERT_EQ(a.code, 0) << a.err;
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  ASSERT_EQ(a.out.back(), '\n');
  EXPECT_NE(a.out.find("\xC3\xA4"), std::string::npos) << a.out;  // UTF-8 on standard output
  EXPECT_EQ(rendertest::Decode(P("a.flac").string()).samples, rendertest::Decode(P("b.flac").string()).samples);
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
  WriteWhole(P("bin.dat"), std::string("\x7F" "ELF\x02\x01\x01\0", 8));
  Outcome r = Zeltran({"--render", "bin.dat", "-o", "out.mp3"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(ReadWhole(P("out.mp3")), "the old file");
  // A good render replaces it whole.
  WriteWhole(P("in.txt"), "e");
  ASSERT_EQ(Zeltran({"--render", "in.txt", "-o", "out.mp3"}).code, 0);
  EXPECT_TRUE(rendertest::Decode(P("out.mp3").string()).ok);
  EXPECT_EQ(Names(), (std::set<std::string>{"out.mp3", "bin.dat", "in.txt"}));
}

TEST_F(RenderCli, AProtectedFileOrFolderIsNotGotRound) {
  // Renaming over a file needs only the folder's permission: a file the
  // user may not write must still be refused.  Run in a user namespace of
  // its own, where even root's files keep their permission bits.
  RunOptions ns;
  ns.prefix = {"unshare", "-U"};
  if (Zeltran({"--version"}, ns).code != 0)
    GTEST_SKIP() << "no user namespaces here";
  WriteWhole(P("in.txt"), "paris");
  WriteWhole(P("kept.wav"), "protected");
  fs::permissions(P("kept.wav"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(P("ro"));
  fs::permissions(P("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  Outcome a = Zeltran({"--render", "in.txt", "-o", "kept.wav"}, ns);
  EXPECT_EQ(a.code, 2);
  EXPECT_NE(a.err.find("kept.wav (Permission denied)"), std::string::npos) << a.err;
  EXPECT_EQ(ReadWhole(P("kept.wav")), "protected");
  Outcome b = Zeltran({"--render", "in.txt", "-o", "ro/new.wav"}, ns);
  EXPECT_EQ(b.code, 2);
  EXPECT_NE(b.err.find("ro/new.wav (Permission denied)"), std::string::npos) << b.err;
  EXPECT_TRUE(fs::is_empty(P("ro")));
  Outcome c = Zeltran({"--render", "--groups", "3", "--key", "kept.wav", "-o", "out.wav"}, ns);
  EXPECT_EQ(c.code, 2);
  EXPECT_EQ(Names(), (std::set<std::string>{"in.txt", "kept.wav", "ro"}));
}

TEST_F(RenderCli, AnInterruptedRenderLeavesNoFile) {
  // Long enough to be caught half-way: about an hour of Morse per thousand
  // characters at the slowest speed.
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "paris ";
  WriteWhole(P("in.txt"), text);
  const fs::path out = ctl_ / "out";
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
  for (int i = 0; i < 2000 && !writing; ++i) {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind(".long.flac.", 0) == 0 && e.file_size() > 100000) writing = true;
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(writing) << "the render never got under way";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(Names(), (std::set<std::string>{"in.txt"}));
}

// ---- no terminal, no device; progress only on a terminal --------------------------

TEST_F(RenderCli, OpensNoTerminalAndNoDevice) {
  WriteWhole(P("in.txt"), "paris");
  RunOptions o;
  const fs::path dev = ctl_ / "devices";
  fs::create_directory(dev);
  o.env = {{"ZELTRAN_AUDIO", "wav:" + (dev / "session.wav").string()},
           {"ZELTRAN_LPT1", (dev / "lpt1").string()},
           {"ZELTRAN_COM1", (dev / "com1").string()},
           {"ZELTRAN_COM2", (dev / "com2").string()},
           {"ZELTRAN_GAMEPORT", "serial:" + (dev / "com3").string()},
           {"TERM", "xterm-256color"}};
  for (const char* name : {"com1", "com2", "com3"}) ASSERT_EQ(::mkfifo((dev / name).c_str(), 0600), 0);
  Outcome r = Zeltran({"--render", "in.txt", "-o", "out.wav"}, o);
  ASSERT_EQ(r.code, 0) << r.err;  // a FIFO opened for the serial line would have hung it
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(fs::exists(dev / "session.wav"), false);
  EXPECT_EQ(fs::exists(dev / "lpt1"), false);
  // Under strace, where it is installed and may trace: no device is opened
  // at all.
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0) {
    RunOptions s = o;
    s.prefix = {"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", (ctl_ / "trace").string()};
    s.env["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak checker cannot run under ptrace
    Outcome t = Zeltran({"--render", "in.txt", "-o", "out2.wav"}, s);
    ASSERT_EQ(t.code, 0) << t.err;
    const std::string trace = ReadWhole(ctl_ / "trace");
    ASSERT_FALSE(trace.empty());
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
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
  tty.env = {{"ZELTRAN_PROGRESS_AFTER_MS", "0"}};
  Outcome a = Zeltran({"--render", "in.txt", "-o", "a.flac"}, tty);
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_NE(a.err.find("\rRendering"), std::string::npos) << a.err;
  EXPECT_NE(a.err.find("100 % (0:"), std::string::npos) << a.err;
  RunOptions file;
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
  WriteWhole(P("in.txt"), "a+b+c [x] \xC3\xA9t\xC3\xA9");
  RunOptions o;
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
  EXPECT_NE(Zeltran({"--help"}).out.find("zeltran-start"), std::string::npos);
}

}  // namespace
