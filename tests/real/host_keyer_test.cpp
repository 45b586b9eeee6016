// SPDX-License-Identifier: GPL-3.0-or-later
// The real binary as a logging program's keyer: the WinKeyer 2 host
// protocol on the pseudo-terminal it opens (ZELTRAN_WINKEYER=pty) and the
// keyer daemon's protocol on its UDP server (ZELTRAN_KEYER_SERVER), the
// test standing in for the logging program.  What is keyed is recorded
// with ZELTRAN_AUDIO=wav: and measured to the sample.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/program_pty.h"
#include "tests/common/wav.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 48000;

// A UDP port on loopback that nothing holds now.
int FreeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The program, its screen, the logging program's end of the WinKeyer
// pseudo-terminal and a UDP client of its keyer server, shared by the
// tests of a suite: started once.
struct Session {
  fs::path work;
  int master = -1;  // the program's terminal
  pid_t pid = -1;
  std::string screen;
  int host = -1;  // the WinKeyer pseudo-terminal, as the logging program opens it
  int udp = -1;
  int port = 0;
  std::string hostIn;  // bytes from the keyer not looked at yet

  void ReadScreen() {
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      screen.append(buf, static_cast<std::size_t>(n));
    }
  }
  bool ScreenShows(const std::string& text, std::chrono::milliseconds limit) {
    for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(5ms)) {
      ReadScreen();
      if (screen.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The screen's text with the control sequences left out.
  std::string Plain() {
    ReadScreen();
    std::string out;
    for (std::size_t i = 0; i < screen.size(); ++i) {
      if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
        i += 2;
        while (i < screen.size() && !(screen[i] >= '@' && screen[i] <= '~')) ++i;
        continue;
      }
      out.push_back(screen[i]);
    }
    return out;
  }
  std::string path;  // the pseudo-terminal's
  // Opens the pseudo-terminal as a logging program does.
  bool OpenHost() {
    host = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (host < 0) return false;
    termios t{};
    ::tcgetattr(host, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B1200);
    ::tcsetattr(host, TCSANOW, &t);
    return true;
  }
  bool Start() {
    char tmpl[] = "/tmp/zeltran-hostkeyer-XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    work = tmpl;
    fs::copy_file(fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT", work / "ZELTRAN.ZLT");
    port = FreeUdpPort();
    pid = testenv::StartOnPty(work,
                              {{"ZELTRAN_WINKEYER", "pty"},
                               {"ZELTRAN_KEYER_SERVER", std::to_string(port)},
                               {"ZELTRAN_AUDIO", "wav:" + (work / "keyed.wav").string()}},
                              &master);
    if (pid < 0 || !ScreenShows("\xe2\x96\x91", 10s)) return false;  // the logo, until a key
    ::write(master, "x", 1);
    // The screen is drawn word by word.
    if (!ScreenShows("protocol", 10s) || !ScreenShows("UDP", 5s)) return false;
    ScreenShows(" cpm", 2s);
    // The path follows the words before it.
    std::size_t at = screen.find("/dev/pts/", screen.find("protocol"));
    if (at == std::string::npos) return false;
    std::size_t end = at + 9;
    while (end < screen.size() && std::isdigit(static_cast<unsigned char>(screen[end]))) ++end;
    path = screen.substr(at, end - at);
    if (!OpenHost()) return false;
    udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return ::connect(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void Stop() {
    if (host >= 0) ::close(host);
    if (udp >= 0) ::close(udp);
    if (pid > 0) {
      ::write(master, "\x1b[21~", 5);  // F10
      int status = 0;
      for (auto end = Clock::now() + 10s; Clock::now() < end && ::waitpid(pid, &status, WNOHANG) == 0;) {
        ReadScreen();
        std::this_thread::sleep_for(20ms);
      }
      if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
      }
    }
    if (master >= 0) ::close(master);
    std::error_code ec;
    fs::remove_all(work, ec);
  }

  void Write(const std::string& bytes) {
    ASSERT_EQ(::write(host, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void ReadHost() {
    pollfd p{host, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
      char buf[512];
      ssize_t n = ::read(host, buf, sizeof buf);
      if (n <= 0) break;
      hostIn.append(buf, static_cast<std::size_t>(n));
    }
    ReadScreen();
  }
  // Waits until the keyer has sent n bytes that pass keep, and returns
  // them (fewer when limit passes); the bytes that do not pass are dropped.
  template <typename Keep>
  std::string HostBytes(std::size_t n, std::chrono::milliseconds limit, Keep keep) {
    std::string got;
    for (auto end = Clock::now() + limit; got.size() < n && Clock::now() < end;) {
      ReadHost();
      while (!hostIn.empty() && got.size() < n) {
        if (keep(static_cast<std::uint8_t>(hostIn[0]))) got.push_back(hostIn[0]);
        hostIn.erase(0, 1);
      }
      if (got.size() < n) std::this_thread::sleep_for(1ms);
    }
    return got;
  }
  std::string AnyBytes(std::size_t n, std::chrono::milliseconds limit) {
    return HostBytes(n, limit, [](std::uint8_t) { return true; });
  }
  // Waits for the status byte s (dropping everything before it).
  bool Status(std::uint8_t s, std::chrono::milliseconds limit) {
    for (auto end = Clock::now() + limit; Clock::now() < end;) {
      std::string b = AnyBytes(1, 20ms);
      if (!b.empty() && static_cast<std::uint8_t>(b[0]) == s) return true;
    }
    return false;
  }
  void Drain() {
    std::this_thread::sleep_for(30ms);
    ReadHost();
    hostIn.clear();
  }

  // The samples written so far.
  std::size_t SamplesNow() {
    wavtest::WavFile w = wavtest::ReadWav((work / "keyed.wav").string());
    return w.ok ? w.samples.size() : 0;
  }
  // The tones from sample from on, once the file holds until (wall time
  // past what was keyed).
  std::vector<wavtest::Tone> TonesFrom(std::size_t from) {
    std::this_thread::sleep_for(300ms);  // the last ramp and some silence after it
    wavtest::WavFile w = wavtest::ReadWav((work / "keyed.wav").string());
    if (!w.ok || w.samples.size() <= from) return {};
    std::vector<std::int16_t> part(w.samples.begin() + static_cast<std::ptrdiff_t>(from), w.samples.end());
    return wavtest::FindTones(part);
  }
};

Session* Shared = nullptr;

class HostKeyer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Shared = new Session;
    if (!Shared->Start()) {
      std::printf("the program's screen:\n%s\n", Shared->screen.c_str());
      Shared->Stop();
      delete Shared;
      Shared = nullptr;
    }
  }
  static void TearDownTestSuite() {
    if (Shared) {
      Shared->Stop();
      delete Shared;
      Shared = nullptr;
    }
  }
  void SetUp() override {
    ASSERT_NE(Shared, nullptr) << "the program did not start with its links";
    s = Shared;
    s->Drain();
  }
  Session* s = nullptr;
};

// The largest difference in samples of a tone's length or a gap from the
// standard keying of text at a dot of dot samples (a large number when the
// counts differ).
double LargestEdgeError(const std::vector<wavtest::Tone>& tones, const std::string& text, long dot) {
  const wavtest::TimingError e = wavtest::CompareTones(tones, wavtest::StandardTones(text, dot));
  return e.countMatches && !tones.empty() ? std::max(e.maxTone, e.maxGap) : 1e9;
}

// ---------------------------------------------------------------- WinKeyer

struct Request {
  const char* name;
  std::string bytes;   // what the logging program writes
  std::string answer;  // what the keyer must answer, exactly
};
void PrintTo(const Request& r, std::ostream* os) { *os << r.name; }

class WinkeyerRequests : public HostKeyer, public ::testing::WithParamInterface<Request> {};

// Every request answers exactly what the protocol says, and nothing else.
// At 60 cpm the program's own speed is 12 wpm, which the speed pot reports
// over its least value (5 unless set).
TEST_P(WinkeyerRequests, AnswerExactly) {
  const Request& r = GetParam();
  s->Write(std::string("\x00\x01\x00\x02", 4));  // reset, then host open: the others need it
  ASSERT_EQ(s->AnyBytes(1, 2s), std::string(1, '\x17'));
  s->Drain();
  s->Write(r.bytes);
  std::string got = s->AnyBytes(r.answer.size(), 2s);
  std::string extra = s->AnyBytes(1, 150ms);
  EXPECT_EQ(got, r.answer);
  EXPECT_EQ(extra, "") << "nothing more";
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, WinkeyerRequests,
    ::testing::Values(Request{"HostOpenAnswersTheRevision", std::string("\x00\x02", 2), "\x17"},
                      Request{"EchoTest", std::string("\x00\x04Q", 3), "Q"},
                      Request{"StatusIdle", "\x15", "\xC0"},
                      Request{"SpeedPotReportsTheProgramsSpeed", "\x07", "\x87"},
                      Request{"PotRangeMovesItsBase", std::string("\x05\x0A\x14\x00\x07", 5), "\x82"},
                      Request{"PaddleAndSpeedConversions", std::string("\x00\x05\x00\x06", 4),
                              std::string("\x00\x00", 2)},
                      Request{"GetValuesAfterLoadDefaults",
                              std::string("\x0F\x04\x14\x05\x37\x02\x03\x05\x19\x00\x00\x00\x32\x32\x05\xFF"
                                          "\x00\x07",
                                          18),
                              std::string("\x04\x14\x05\x37\x02\x03\x05\x19\x00\x00\x00\x32\x32\x05\xFF", 15)},
                      Request{"SettingsAnswerNothing",
                              std::string("\x02\x14\x03\x32\x04\x00\x00\x0D\x00\x17\x32\x0E\x04\x01\x05\x13", 16), ""},
                      Request{"ClosedKeyerTakesNoText", std::string("\x00\x03" "E\x15\x00\x02\x15", 7), "\x17\xC0"}),
    [](const auto& p) { return std::string(p.param.name); });

// The host open is answered at once at the prompt: the program blocks on
// the pseudo-terminal with its other input.  The time is printed.
TEST_F(HostKeyer, HostOpenIsAnsweredAtThePrompt) {
  std::vector<long> us;
  for (int i = 0; i < 20; ++i) {
    auto t0 = Clock::now();
    s->Write(std::string("\x00\x02", 2));
    std::string got = s->AnyBytes(1, 2s);
    us.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count()));
    ASSERT_EQ(got, "\x17") << i;
    std::this_thread::sleep_for(20ms);
  }
  std::sort(us.begin(), us.end());
  std::printf("host open to its answer: median %.2f ms, worst %.2f ms of 20\n", static_cast<double>(us[10]) / 1000.0,
              static_cast<double>(us.back()) / 1000.0);
}

// A logging program that closes the pseudo-terminal and opens it again
// (it was restarted) finds the keyer answering as before.
TEST_F(HostKeyer, ALoggingProgramThatComesBackIsAnsweredAgain) {
  for (int i = 0; i < 3; ++i) {
    ::close(s->host);
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(s->OpenHost()) << i;
    s->Write(std::string("\x00\x02", 2));
    EXPECT_EQ(s->AnyBytes(1, 2s), "\x17") << i;
  }
}

// Text is keyed at the speed commanded, every edge within a sample of the
// standard timing, and echoed to the host as each character is keyed;
// the status is busy while it keys and idle after, and the send pane
// shows the text.
TEST_F(HostKeyer, TextIsKeyedAtTheCommandedSpeedAndEchoed) {
  struct Case {
    int wpm;
    const char* text;
  };
  for (Case c : {Case{20, "PARIS TEST"}, Case{30, "CQ DE ZL"}}) {
    SCOPED_TRACE(c.text);
    s->Write(std::string("\x00\x02", 2));
    ASSERT_EQ(s->AnyBytes(1, 2s), "\x17");
    s->Write(std::string("\x0E\x04\x02", 3) + std::string(1, static_cast<char>(c.wpm)));  // echo on, speed
    s->Drain();
    const std::size_t from = s->SamplesNow();
    s->Write(c.text);
    EXPECT_TRUE(s->Status(0xC4, 2s)) << "busy";
    std::string echoed;
    for (auto end = Clock::now() + 20s; echoed.size() < std::string(c.text).size() && Clock::now() < end;) {
      std::string b = s->AnyBytes(1, 50ms);
      if (b.empty()) continue;
      if (static_cast<std::uint8_t>(b[0]) == 0xC0) break;
      if (static_cast<std::uint8_t>(b[0]) < 0x80) echoed += b;
    }
    EXPECT_EQ(echoed, c.text);
    EXPECT_TRUE(s->Status(0xC0, 5s)) << "idle after";
    const long dot = kRate * 60 / (50 * c.wpm);  // 1200 / wpm ms
    const auto tones = s->TonesFrom(from);
    const double error = LargestEdgeError(tones, c.text, dot);
    std::printf("%d wpm %s: %zu tones, largest edge error %.2f samples\n", c.wpm, c.text, tones.size(), error);
    EXPECT_LE(error, 1.0) << tones.size() << " tones";
    // In the send pane, word by word (a blank is drawn as a cursor move).
    const std::string shown = s->Plain();
    std::size_t at = 0;
    for (std::size_t w = 0, e = 0; w < std::string(c.text).size(); w = e + 1) {
      e = std::min(std::string(c.text).find(' ', w), std::string(c.text).size());
      at = shown.find(std::string(c.text).substr(w, e - w), at);
      EXPECT_NE(at, std::string::npos) << "shown in the send pane: " << std::string(c.text).substr(w, e - w);
      if (at == std::string::npos) break;
    }
  }
}

// Clear buffer stops the keying within one element: after the echo of the
// second of ten "O"s, at most one more element sounds; the status goes
// back to idle and nothing more is echoed.
TEST_F(HostKeyer, ClearBufferStopsWithinOneElement) {
  s->Write(std::string("\x00\x02\x0E\x04\x02\x0A", 6));  // open, echo on, 10 wpm
  ASSERT_EQ(s->AnyBytes(1, 2s), "\x17");
  s->Drain();
  const std::size_t from = s->SamplesNow();
  s->Write("OOOOOOOOOO");
  std::string echoed = s->HostBytes(2, 10s, [](std::uint8_t b) { return b < 0x80; });
  ASSERT_EQ(echoed, "OO");
  s->Write("\x0A");
  EXPECT_TRUE(s->Status(0xC0, 2s)) << "idle";
  EXPECT_EQ(s->HostBytes(1, 800ms, [](std::uint8_t b) { return b < 0x80; }), "");
  const auto tones = s->TonesFrom(from);
  std::printf("tones keyed with the clear after the second O: %zu\n", tones.size());
  EXPECT_GE(tones.size(), 6u);
  EXPECT_LE(tones.size(), 7u);
}

// More than two thirds of the buffer sets XOFF; when the keying has taken
// it below, XOFF clears; a clear buffer empties it.
TEST_F(HostKeyer, XoffWhileTheBufferHoldsMoreThanTwoThirds) {
  s->Write(std::string("\x00\x02\x0E\x00\x02\x28", 6));  // open, no echo, 40 wpm
  ASSERT_EQ(s->AnyBytes(1, 2s), "\x17");
  s->Drain();
  s->Write(std::string(80, 'E'));
  EXPECT_TRUE(s->Status(0xC4, 2s)) << "busy, below two thirds";
  s->Write(std::string(10, 'E'));
  EXPECT_TRUE(s->Status(0xC5, 2s)) << "busy and XOFF";
  EXPECT_TRUE(s->Status(0xC4, 10s)) << "XOFF clears as the buffer empties";
  s->Write(std::string(100, 'E'));
  EXPECT_TRUE(s->Status(0xC5, 2s)) << "XOFF again";
  s->Write("\x0A");
  EXPECT_TRUE(s->Status(0xC0, 2s)) << "cleared";
}

// Key immediate holds the key down until the host lets it up.
TEST_F(HostKeyer, KeyImmediateHoldsTheKeyDown) {
  s->Write(std::string("\x00\x02", 2));
  ASSERT_EQ(s->AnyBytes(1, 2s), "\x17");
  s->Drain();
  const std::size_t from = s->SamplesNow();
  s->Write(std::string("\x0B\x01", 2));
  std::this_thread::sleep_for(400ms);
  s->Write(std::string("\x0B\x00", 2));
  const auto tones = s->TonesFrom(from);
  ASSERT_EQ(tones.size(), 1u);
  std::printf("key down for %.0f ms\n", tones[0].Length() * 1000 / kRate);
  EXPECT_GT(tones[0].Length(), 0.3 * kRate);
  EXPECT_LT(tones[0].Length(), 1.0 * kRate);
}

// ---------------------------------------------------------------- keyer server

struct ServerCase {
  const char* name;
  std::vector<std::string> datagrams;
  std::string text;       // what must be keyed (standard timing at wpm)
  int wpm;
  std::vector<std::string> replies;
};
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

class ServerRequests : public HostKeyer, public ::testing::WithParamInterface<ServerCase> {};

// Each request as the daemon takes it: what is keyed, at what speed, and
// the replies, exactly.
TEST_P(ServerRequests, KeyAndAnswerAsTheDaemon) {
  const ServerCase& c = GetParam();
  char junk[256];
  while (::recv(s->udp, junk, sizeof junk, 0) > 0) {}
  const std::size_t from = s->SamplesNow();
  for (const std::string& d : c.datagrams)
    ASSERT_EQ(::send(s->udp, d.data(), d.size(), 0), static_cast<ssize_t>(d.size()));
  std::vector<std::string> got;
  for (auto end = Clock::now() + 15s; got.size() < c.replies.size() && Clock::now() < end;) {
    char buf[256];
    ssize_t n = ::recv(s->udp, buf, sizeof buf, 0);
    if (n > 0) got.emplace_back(buf, static_cast<std::size_t>(n));
    else std::this_thread::sleep_for(2ms);
  }
  // The text's time and a little more, for replies that must not come.
  const int dotMs = 1200 / (c.wpm ? c.wpm : 24);
  std::this_thread::sleep_for(std::chrono::milliseconds(300 + static_cast<int>(c.text.size()) * 14 * dotMs));
  for (char buf[256]; ;) {
    ssize_t n = ::recv(s->udp, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.emplace_back(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, c.replies);
  const auto tones = s->TonesFrom(from);
  double error = 0;
  if (c.wpm == 0) {
    // "E++E--E" at 24 wpm: the dots at 24, 28 and 24 wpm, each a character
    // gap of its speed after the one before.
    const double dots[3] = {2400, kRate * 1.2 / 28, 2400};
    ASSERT_EQ(tones.size(), 3u);
    for (int i = 0; i < 3; ++i) error = std::max(error, std::abs(tones[i].Length() - std::round(dots[i] / 48) * 48));
    error = std::max(error, std::abs(tones[1].on - tones[0].off - 3 * 2400));
    error = std::max(error, std::abs(tones[2].on - tones[1].off - std::round(3 * dots[1] / 48) * 48));
  } else {
    const long dot = kRate * 60 / (50 * c.wpm);
    error = LargestEdgeError(tones, c.text, dot);
  }
  std::printf("%s: %zu tones, largest edge error %.2f samples\n", c.name, tones.size(), error);
  EXPECT_LE(error, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, ServerRequests,
    ::testing::Values(
        ServerCase{"ReplyRequestAnsweredOnceTheTextIsKeyed",
                   {"\x1b" "2" "24", "\x1bh" "42", "TEST"},
                   "TEST",
                   24,
                   {"h42\r\n"}},
        ServerCase{"CaretTextAnsweredWithItself", {"\x1b" "2" "24", "EE^"}, "EE", 24, {"EE\r\n"}},
        ServerCase{"SpeedChangesTheDot", {"\x1b" "2" "40", "PARIS"}, "PARIS", 40, {}},
        ServerCase{"ResetGoesBackTo24Wpm", {"\x1b" "2" "40", "\x1b" "0", "\x1bhx", "NN"}, "NN", 24, {"hx\r\n"}},
        ServerCase{"SpeedOutOfRangeIsIgnored", {"\x1b" "2" "30", "\x1b" "2" "99", "TT"}, "TT", 30, {}},
        ServerCase{"PlusAndMinusChangeTheSpeedWithinTheText", {"\x1b" "2" "24", "E++E--E"}, "EEE", 0, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// An abort stops the text being keyed within one element and drops the
// rest; its reply is never sent, and the next text is keyed and answered.
TEST_F(HostKeyer, AbortStopsTheServersTextWithinOneElement) {
  auto send = [&](const std::string& d) {
    ASSERT_EQ(::send(s->udp, d.data(), d.size(), 0), static_cast<ssize_t>(d.size()));
  };
  char junk[256];
  while (::recv(s->udp, junk, sizeof junk, 0) > 0) {}
  const std::size_t from = s->SamplesNow();
  send("\x1b" "2" "20");
  send("\x1bh" "1");
  send("TTTTTTTTTT");
  std::this_thread::sleep_for(700ms);  // two dashes and a bit
  send("\x1b" "4");
  send("\x1bh" "2");
  send("E");
  std::vector<std::string> got;
  for (auto end = Clock::now() + 5s; Clock::now() < end && got.empty();) {
    char buf[256];
    ssize_t n = ::recv(s->udp, buf, sizeof buf, 0);
    if (n > 0) got.emplace_back(buf, static_cast<std::size_t>(n));
    else std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(got, std::vector<std::string>{"h2\r\n"});
  const auto tones = s->TonesFrom(from);
  std::printf("tones with the abort 700 ms in: %zu\n", tones.size());
  ASSERT_GE(tones.size(), 3u);
  EXPECT_LE(tones.size(), 4u);  // 2 or 3 dashes, then the E
  EXPECT_LT(tones.back().Length(), 0.07 * kRate);  // the E's dot
}

}  // namespace
