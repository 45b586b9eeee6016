// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer driver against a keyer daemon that stops answering, or loses an
// answer: a fake daemon on loopback in the test itself that speaks the
// protocol as the daemon does (a reply request, then the text; the answer
// once the text has been keyed at its speed, the gap after the character
// before kept) but answers only the requests it is told to.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyboard.h"
#include "platform/keyer.h"
#include "platform/linux/devices.h"
#include "tests/real/keyer_program.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Elements and the gaps inside them, in half dots, of the bytes the tests send.
int HalfDots(char c) {
  static const std::map<char, int> kTable = {{' ', 5}, {'e', 2}, {'t', 6}, {'a', 10}, {'p', 22}, {'r', 14}, {'i', 6}, {'s', 10}, {'h', 14}};
  auto it = kTable.find(c);
  return it == kTable.end() ? 0 : it->second;
}

class FakeDaemon {
 public:
  // answer(n): whether the n-th text (from 0, the installation check's
  // space included) gets its answer.
  FakeDaemon(int dotMs, std::function<bool(int)> answer) : dotMs_(dotMs), answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeDaemon() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> g(m_);
    return received_;
  }
  // The texts (not escaped requests), in order.
  std::string Texts() {
    std::string out;
    for (const auto& d : Received())
      if (!d.empty() && d[0] != '\x1b') out += d;
    return out;
  }
  // The datagram has come, or comes within a moment.
  bool Got(const std::string& datagram) {
    for (auto end = Clock::now() + 500ms; Clock::now() < end; std::this_thread::sleep_for(5ms))
      for (const auto& d : Received())
        if (d == datagram) return true;
    return false;
  }

 private:
  void Run() {
    sockaddr_in peer{};
    std::string pending;  // the reply of the last request, until a text follows
    bool havePending = false;
    Clock::time_point busyUntil = Clock::now();
    int gapHalfDots = 0;
    std::multimap<Clock::time_point, std::string> replies;
    int texts = 0;
    while (!stop_) {
      while (!replies.empty() && replies.begin()->first <= Clock::now()) {
        const std::string& r = replies.begin()->second;
        ::sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
        replies.erase(replies.begin());
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 1) <= 0) continue;
      char buf[256];
      socklen_t len = sizeof peer;
      ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
      if (n <= 0) continue;
      std::string d(buf, static_cast<std::size_t>(n));
      {
        std::lock_guard<std::mutex> g(m_);
        received_.push_back(d);
      }
      if (d.size() >= 2 && d[0] == '\x1b' && d[1] == 'h') {
        pending = "h" + d.substr(2) + "\r\n";
        havePending = true;
      } else if (d == "\x1b" "4") {
        replies.clear();  // abort: nothing more is keyed or answered
      } else if (!d.empty() && d[0] != '\x1b') {
        int hd = 0;
        for (char c : d) hd += HalfDots(c);
        Clock::time_point start = std::max(Clock::now(), busyUntil + std::chrono::milliseconds(gapHalfDots * dotMs_ / 2));
        busyUntil = start + std::chrono::milliseconds(hd * dotMs_ / 2);
        gapHalfDots = d.back() == ' ' ? 9 : 6;
        if (havePending && answer_(texts)) replies.emplace(busyUntil, pending);
        havePending = false;
        ++texts;
      }
    }
  }

  int dotMs_;
  std::function<bool(int)> answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex m_;
  std::vector<std::string> received_;
};

struct Call {
  std::uint8_t al;
  plat::KeyerWait wait;
  long ms;
};

Call Driver(std::uint8_t fn, std::uint8_t dl = 0) {
  plat::Registers r;
  r.setAh(0xCC);
  r.setAl(fn);
  r.setDl(dl);
  auto t0 = Clock::now();
  plat::CallKeyerDriver(r);
  long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
  return {r.al(), plat::LastKeyerWait(), ms};
}

const char* Name(plat::KeyerWait w) {
  switch (w) {
    case plat::KeyerWait::kNone: return "answered";
    case plat::KeyerWait::kPresumed: return "presumed";
    case plat::KeyerWait::kTimedOut: return "timed out";
    case plat::KeyerWait::kAbandoned: return "abandoned";
    case plat::KeyerWait::kCannotKey: return "cannot key";
  }
  return "?";
}

class SilentDaemon : public ::testing::Test {
 protected:
  void SetUp() override { plat::ReleaseSerialLines(); }
  void TearDown() override {
    plat::ReleaseSerialLines();
    plat::FlushKeys();
  }
  static void Use(FakeDaemon& d) {
    ::setenv("ZELTRAN_KEYER", d.Address().c_str(), 1);
    plat::SetKeyerDaemon(plat::ReadHostConfig());
  }
};

// The reply request goes first and the text after it, as the daemon wants
// them; each character waits for its own answer.
TEST_F(SilentDaemon, EachCharacterFollowsItsReplyRequestAndWaitsForItsAnswer) {
  FakeDaemon daemon(20, [](int) { return true; });
  Use(daemon);
  EXPECT_EQ(Driver(0x00).al, 0xFF);
  for (char c : std::string("eat")) {
    Call call = Driver(0x06, static_cast<std::uint8_t>(c));
    EXPECT_EQ(call.al, 0x00) << c;
    EXPECT_EQ(call.wait, plat::KeyerWait::kNone) << c << ": " << Name(call.wait);
    EXPECT_GE(call.ms, HalfDots(c) * 20 / 2 - 2) << c;  // not before the daemon has keyed it
  }
  std::vector<std::string> got = daemon.Received();
  ASSERT_EQ(got.size(), 8u);
  for (std::size_t i = 0; i < got.size(); i += 2) {
    EXPECT_EQ(got[i].substr(0, 3), "\x1bhZ") << i;
    EXPECT_EQ(got[i + 1], std::string(1, " eat"[i / 2])) << i;
  }
}

// A lost answer costs no more than the character itself takes, and the
// character counts as sent; the line goes on with the next one.
TEST_F(SilentDaemon, ALostAnswerCostsNoMoreThanTheCharacterItself) {
  struct Case {
    const char* text;
    int lost;  // which character's answer is lost (from 0)
  };
  for (Case c : {Case{"peter", 0}, Case{"peter", 2}, Case{"teeth", 4}}) {
    SetUp();
    FakeDaemon daemon(20, [&](int n) { return n != c.lost + 1; });  // text 0 is the check's space
    Use(daemon);
    ASSERT_EQ(Driver(0x00).al, 0xFF);
    const std::string text = c.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      Call call = Driver(0x06, static_cast<std::uint8_t>(text[i]));
      EXPECT_EQ(call.al, 0x00) << c.text << " " << i;
      EXPECT_EQ(call.wait, static_cast<int>(i) == c.lost ? plat::KeyerWait::kPresumed : plat::KeyerWait::kNone)
          << c.text << " " << i << ": " << Name(call.wait);
      // The character with its gap before it, and as long again at most.
      const long own = (6 + HalfDots(text[i])) * 20 / 2;
      EXPECT_LE(call.ms, 2 * own + 100) << c.text << " " << i;
    }
    EXPECT_EQ(daemon.Texts(), " " + text);
    TearDown();
  }
}

// A daemon that stops answering is given up after a few characters, and
// told to drop whatever it still holds.
TEST_F(SilentDaemon, ADaemonThatStopsAnsweringIsGivenUpWithinAFewCharacters) {
  for (int dot : {20, 60}) {
    SetUp();
    FakeDaemon daemon(dot, [](int n) { return n < 3; });  // the check and two characters
    Use(daemon);
    ASSERT_EQ(Driver(0x00).al, 0xFF);
    ASSERT_EQ(Driver(0x06, 'e').wait, plat::KeyerWait::kNone);
    ASSERT_EQ(Driver(0x06, 'e').wait, plat::KeyerWait::kNone);
    auto since = Clock::now();
    Call call{};
    int calls = 0;
    do {
      call = Driver(0x06, 't');
      ++calls;
    } while (call.wait == plat::KeyerWait::kPresumed && calls < 50);
    long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
    std::printf("dot %d ms: given up after %d unanswered characters, %ld ms\n", dot, calls, ms);
    EXPECT_EQ(call.wait, plat::KeyerWait::kTimedOut) << Name(call.wait);
    EXPECT_TRUE(plat::KeyerTimedOut());
    EXPECT_EQ(call.al, 0x80);
    EXPECT_GE(calls, 2);
    EXPECT_LE(ms, 1500) << "dot " << dot;
    EXPECT_TRUE(daemon.Got("\x1b" "4"));
    TearDown();
  }
}

// Escape ends the wait within half a second, whatever the daemon's speed,
// and the daemon is told to drop what it holds; a character that the
// daemon keys and answers in that time ends normally (a run stopped with
// Escape ends cleanly).  The Escape stays queued for the run to stop at.
TEST_F(SilentDaemon, EscapeEndsTheWaitWithinHalfASecondAndStaysQueued) {
  struct Case {
    int dotMs;
    bool answers;
    plat::KeyerWait wait;
  };
  for (Case c : {Case{300, false, plat::KeyerWait::kAbandoned},  // 4 wpm, silent: 'p' would take 4 s
                 Case{300, true, plat::KeyerWait::kAbandoned},   // 4 wpm, keying: still 4 s to go
                 Case{10, true, plat::KeyerWait::kNone}}) {      // 'p' keyed in 250 ms
    SetUp();
    FakeDaemon daemon(c.dotMs, [&](int n) { return n == 0 || c.answers; });
    Use(daemon);
    ASSERT_EQ(Driver(0x00).al, 0xFF);
    plat::PushKey('x', 0x2D);
    plat::PushKey(0x1B, 0x01);
    Call call = Driver(0x06, 'p');
    SCOPED_TRACE(std::to_string(c.dotMs) + (c.answers ? " answering" : " silent"));
    EXPECT_EQ(call.wait, c.wait) << Name(call.wait);
    EXPECT_EQ(call.al, c.wait == plat::KeyerWait::kNone ? 0x00 : 0x80);
    EXPECT_LT(call.ms, 500);
    EXPECT_EQ(daemon.Got("\x1b" "4"), c.wait == plat::KeyerWait::kAbandoned);
    ASSERT_TRUE(plat::KeyPressed());
    EXPECT_EQ(plat::ReadKey(), 'x');
    EXPECT_EQ(plat::ReadKey(), 0x1B);
    TearDown();
  }
}

// The first transmission of a daemon not checked yet (device 5 from a
// settings file) starts by asking it to answer a space: a daemon that is
// not there is found before anything is keyed.
TEST_F(SilentDaemon, ADaemonThatNeverAnswersIsFoundAtTheStartOfTheTransmission) {
  FakeDaemon daemon(20, [](int) { return false; });
  Use(daemon);
  auto t0 = Clock::now();
  Driver(0x07);
  Call call = Driver(0x06, 'p');
  long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
  EXPECT_EQ(call.wait, plat::KeyerWait::kTimedOut) << Name(call.wait);
  EXPECT_EQ(call.al, 0x80);
  EXPECT_LE(ms, 2500);
  EXPECT_EQ(daemon.Texts(), " ");  // the "p" was never given to it
}

// Bytes the daemon does not key (it would not answer them, or takes them as
// speed changes) are not given to it; "+" goes as the "*" it keys as AR.
TEST_F(SilentDaemon, BytesTheDaemonDoesNotKeyAreNotGivenToIt) {
  FakeDaemon daemon(20, [](int) { return true; });
  Use(daemon);
  ASSERT_EQ(Driver(0x00).al, 0xFF);
  for (int b : {0x23, 0x2D, 0x25, 0x5B, 0x5E, 0x7E, 0x0D, 0x84}) {
    Call call = Driver(0x06, static_cast<std::uint8_t>(b));
    EXPECT_EQ(call.al, 0x80) << int(b);
    EXPECT_EQ(call.wait, plat::KeyerWait::kCannotKey) << int(b) << ": " << Name(call.wait);
    EXPECT_LT(call.ms, 50) << int(b);
  }
  EXPECT_EQ(daemon.Texts(), " ");
  Call plus = Driver(0x06, '+');
  EXPECT_EQ(plus.al, 0x00);
  EXPECT_EQ(daemon.Texts(), " *");
}

}  // namespace

namespace {

// The real binary on device 5 with a slow daemon (4 wpm) that answers the
// first two texts only: Escape while the program waits for the third ends
// the wait within half a second, the notice says where sending stopped,
// and nothing more of the line is keyed.
TEST_F(SilentDaemon, TheProgramLetsEscapeEndTheWaitAndSaysWhereSendingStopped) {
  FakeDaemon daemon(300, [](int n) { return n < 2; });  // the probe's space and the "p"
  char tmpl[] = "/tmp/zeltran-silent-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  fs::path work = tmpl;
  keyertest::WriteDeviceFiveWork(work);
  keyertest::ProgramOnPty program(work, daemon.Address());
  auto send = [&](const std::string& s) { ASSERT_TRUE(program.Send(s)); };
  EXPECT_TRUE(program.ReadUntil("\xe2\x96\x91", 10s));
  send("x");
  EXPECT_TRUE(program.ReadUntil(" cpm", 10s));
  send("\x1b[18~");  // F7
  EXPECT_TRUE(program.ReadUntil(">>", 10s));
  send("paris\r");
  // The "a" follows the "p" once the daemon has answered it.
  for (auto end = Clock::now() + 15s; Clock::now() < end && daemon.Texts() != " pa";)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(daemon.Texts(), " pa");
  std::this_thread::sleep_for(300ms);
  auto escape = Clock::now();
  send("\x1b");
  // The screen is drawn word by word: the notice's words in order.
  bool noticed = program.ReadUntil("abandoned:", 5s);
  long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - escape).count());
  program.ReadUntil("\"p\".", 1s);
  const std::string& out = program.Output();
  std::size_t at = out.find("Keyer");
  for (const char* word : {"Keyer", "wait", "abandoned:", "sending", "stopped", "after", "\"p\"."}) {
    std::size_t next = out.find(word, at);
    EXPECT_NE(next, std::string::npos) << word;
    at = next;
  }
  std::printf("Escape to the notice: %ld ms\n", ms);
  EXPECT_TRUE(noticed) << out;
  EXPECT_LT(ms, 1500);
  EXPECT_TRUE(daemon.Got("\x1b" "4"));
  EXPECT_TRUE(daemon.Got("\x1b" "a0"));
  // The rest of the line is not given to the daemon; the program ends
  // normally.
  program.ReadUntil("never", 1s);
  EXPECT_EQ(daemon.Texts(), " pa");
  send("\x1b[21~");  // F10
  int status = 0;
  if (!program.End(10s, &status))
    ADD_FAILURE() << "the program did not end";
  else
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace

namespace {

// The terminal's text with its control sequences left out.
std::string PlainText(const std::string& out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !(out[i] >= '@' && out[i] <= '~')) ++i;
      continue;
    }
    text.push_back(out[i]);
  }
  return text;
}

// The real binary on device 5 with a daemon that stops answering after the
// "a" of a line: the program gives it up for the speaker, which sounds the
// rest; an Escape pressed then ends that within one character, and the
// rest of the line is neither sounded nor shown.
TEST_F(SilentDaemon, EscapeEndsTheSpeakersFallbackWithinOneCharacter) {
  FakeDaemon daemon(20, [](int n) { return n < 3; });  // the probe's space, "p" and "a"
  char tmpl[] = "/tmp/zeltran-fallback-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  fs::path work = tmpl;
  keyertest::WriteDeviceFiveWork(work);
  keyertest::ProgramOnPty program(work, daemon.Address());
  auto send = [&](const std::string& s) { ASSERT_TRUE(program.Send(s)); };
  EXPECT_TRUE(program.ReadUntil("\xe2\x96\x91", 10s));
  send("x");
  EXPECT_TRUE(program.ReadUntil(" cpm", 10s));
  send("\x1b[18~");  // F7
  EXPECT_TRUE(program.ReadUntil(">>", 10s));
  send("paris paris paris\r");
  ASSERT_TRUE(program.ReadUntil("used.", 15s)) << "the daemon was not given up";
  const std::size_t noticeAt = program.Output().size();
  send("\x1b");
  auto escape = Clock::now();
  // The speaker's "r" (.-. at 60 cpm) takes under a second; the rest of
  // the line would take about fifteen, and show about ten letters in the
  // time watched.
  program.ReadUntil("never shown", 10s);
  const std::string after = PlainText(program.Output().substr(noticeAt));
  std::string letters;
  for (char c : after)
    if (c >= 'a' && c <= 'z') letters += c;
  std::printf("letters shown after the Escape: \"%s\" (%ld ms watched)\n", letters.c_str(),
              static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - escape).count()));
  EXPECT_LE(letters.size(), 2u) << letters;  // the "r", and at most the "i" it was in
  EXPECT_EQ(letters.find("paris"), std::string::npos) << letters;
  send("\x1b[21~");  // F10
  int status = 0;
  if (!program.End(10s, &status))
    ADD_FAILURE() << "the program did not end";
  else
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
