// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer driver against a real keyer daemon (cwdaemon) on loopback, in a
// network namespace of the test's own, so nothing is reachable but the
// daemon the test started: the driver's own calls, then the real binary
// sending a typed line on device 5.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/keyer.h"
#include "platform/linux/devices.h"
#include "tests/real/keyer_program.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The plain-text requests the daemon received, in order, from its log
// (lines `request: "x"`; escaped requests are logged otherwise).
std::string QueuedCharacters(const std::string& log) {
  const std::string mark = ": request: \"";
  std::string out;
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t eol = log.find('\n', pos);
    if (eol == std::string::npos) eol = log.size();
    std::string line = log.substr(pos, eol - pos);
    std::size_t at = line.find(mark);
    if (at != std::string::npos && line.size() > at + mark.size() && line.back() == '"')
      out += line.substr(at + mark.size(), line.size() - at - mark.size() - 1);
    pos = eol + 1;
  }
  return out;
}

// Runs body in a child process inside a new network namespace with only
// loopback up and a cwdaemon listening on port 6789.  The child's exit code
// is body's result; 77 means the namespace could not be made.
int InNamespaceWithDaemon(const fs::path& log, int (*body)(const fs::path&)) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
    if (std::system("ip link set lo up") != 0) ::_exit(78);
    pid_t daemon = -1;
    std::string logArg = log.string();
    const char* argv[] = {"cwdaemon", "-n", "-d", "null", "-x", "n", "-y", "d", "-f", logArg.c_str(), "-p", "6789", nullptr};
    if (::posix_spawnp(&daemon, "cwdaemon", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
      ::_exit(79);
    std::this_thread::sleep_for(500ms);
    int rc = body(log);
    ::kill(daemon, SIGTERM);
    ::waitpid(daemon, nullptr, 0);
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class KeyerDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v cwdaemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "cwdaemon is not installed";
    char tmpl[] = "/tmp/zeltran-keyer-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  void Expect(int rc) {
    if (rc == 77) GTEST_SKIP() << "no network namespace can be made here (needs root or user namespaces)";
    EXPECT_EQ(rc, 0) << "daemon log:\n" << ReadBytes(dir_ / "cwdaemon.log");
  }
  fs::path dir_;
};

// Exit codes of the driver check: which step failed.
int DriverCalls(const fs::path&) {
  ::setenv("ZELTRAN_KEYER", "127.0.0.1:6789", 1);
  plat::SetKeyerDaemon(plat::ReadHostConfig());
  plat::Registers r;
  r.setAh(0xCC);
  r.setAl(0x00);
  plat::CallKeyerDriver(r);
  if (r.al() == 0) return 1;  // installation check not answered
  r.setAh(0xCC);
  r.setAl(0x01);
  plat::CallKeyerDriver(r);
  std::string text;
  for (std::uint16_t i = 0; i < 256; ++i) {
    char c = static_cast<char>(plat::FarByte(r.es, static_cast<std::uint16_t>(r.bx + i)));
    if (c == '$') break;
    text.push_back(c);
  }
  if (text.find("127.0.0.1:6789") == std::string::npos) return 2;
  for (char c : std::string("cq")) {
    r.setAh(0xCC);
    r.setAl(0x06);
    r.setDl(static_cast<std::uint8_t>(c));
    auto t0 = std::chrono::steady_clock::now();
    plat::CallKeyerDriver(r);
    if (r.al() >= 0x80 || plat::KeyerTimedOut()) return 3;  // not played by the daemon
    // The call returns once the daemon has played the character.
    if (std::chrono::steady_clock::now() - t0 < 50ms) return 4;
  }
  return 0;
}

TEST_F(KeyerDaemon, DriverChecksInstallationShowsItsTextAndWaitsForEachCharacter) {
  Expect(InNamespaceWithDaemon(dir_ / "cwdaemon.log", DriverCalls));
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_EQ(QueuedCharacters(ReadBytes(dir_ / "cwdaemon.log")), " cq");
}

TEST_F(KeyerDaemon, WithoutADaemonTheInstallationCheckSaysNone) {
  Expect(InNamespaceWithDaemon(dir_ / "cwdaemon.log", [](const fs::path&) {
    ::setenv("ZELTRAN_KEYER", "127.0.0.1:6790", 1);  // nobody there
    plat::SetKeyerDaemon(plat::ReadHostConfig());
    plat::Registers r;
    r.setAh(0xCC);
    r.setAl(0x00);
    plat::CallKeyerDriver(r);
    return r.al() == 0 ? 0 : 1;
  }));
}

// The real binary on device 5: F7 and a typed line reach the daemon.
int BinarySendsLine(const fs::path& log) {
  fs::path work = log.parent_path() / "work";
  fs::create_directories(work);
  keyertest::WriteDeviceFiveWork(work);
  keyertest::ProgramOnPty program(work, "127.0.0.1:6789");
  int rc = 0;
  if (!program.ReadUntil("\xe2\x96\x91", 10s)) rc = 10;
  if (!rc && !program.Send("x")) rc = 11;
  if (!rc && !program.ReadUntil(" cpm", 10s)) rc = 12;
  if (!rc && !program.Send("\x1b[18~")) rc = 13;  // F7
  if (!rc && !program.ReadUntil(">>", 10s)) rc = 14;
  if (!rc && !program.Send("paris ee\r")) rc = 15;
  // The echo follows each character once the daemon has played it.
  if (!rc && !program.ReadUntil("ee", 30s)) rc = 16;
  std::this_thread::sleep_for(300ms);
  if (!rc && !program.Send("\x1b[21~")) rc = 17;  // F10
  int status = 0;
  if (!program.End(20s, &status) && !rc) rc = 18;
  if (!rc && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) rc = 19;
  return rc;
}

TEST_F(KeyerDaemon, TheProgramSendsATypedLineThroughTheDaemon) {
  Expect(InNamespaceWithDaemon(dir_ / "cwdaemon.log", BinarySendsLine));
  if (HasFailure() || IsSkipped()) return;
  std::string log = ReadBytes(dir_ / "cwdaemon.log");
  // Device 5 came from the settings file, unchecked: the first transmission
  // starts with a space (nothing keyed) whose answer shows the daemon's speed.
  EXPECT_EQ(QueuedCharacters(log), " paris ee") << log;
  // The transmission is bracketed by PTT on and off.
  std::size_t on = log.find("<ESC>a1");
  std::size_t off = log.find("<ESC>a0");
  EXPECT_NE(on, std::string::npos) << log;
  EXPECT_NE(off, std::string::npos) << log;
  EXPECT_LT(on, off);
}

// The real binary on device 5 as a logging program's keyer: a text sent to
// its keyer server (on a port of the namespace's loopback) goes on to the
// real daemon, character by character, inside one transmission, and the
// server's reply comes once the daemon has keyed it all.
int BinaryPassesHostTextOn(const fs::path& log) {
  fs::path work = log.parent_path() / "work";
  fs::create_directories(work);
  keyertest::WriteDeviceFiveWork(work);
  keyertest::ProgramOnPty program(work, "127.0.0.1:6789", {{"ZELTRAN_KEYER_SERVER", "6790"}});
  int rc = 0;
  if (!program.ReadUntil("\xe2\x96\x91", 10s)) rc = 10;
  if (!rc && !program.Send("x")) rc = 11;
  if (!rc && !program.ReadUntil("UDP", 10s)) rc = 12;
  int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(6790);
  if (!rc && ::connect(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) rc = 13;
  if (!rc && ::send(udp, "\x1bh" "7", 3, 0) != 3) rc = 14;
  if (!rc && ::send(udp, "cq de", 5, 0) != 5) rc = 15;
  std::string reply;
  for (auto end = std::chrono::steady_clock::now() + 30s; !rc && reply.empty() && std::chrono::steady_clock::now() < end;) {
    program.ReadUntil("never shown", 50ms);  // the screen is read meanwhile
    pollfd p{udp, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      char buf[64];
      ssize_t n = ::recv(udp, buf, sizeof buf, 0);
      if (n > 0) reply.assign(buf, static_cast<std::size_t>(n));
    }
  }
  if (!rc && reply != "h7\r\n") rc = 16;
  ::close(udp);
  std::this_thread::sleep_for(300ms);
  if (!rc && !program.Send("\x1b[21~")) rc = 17;  // F10
  int status = 0;
  if (!program.End(20s, &status) && !rc) rc = 18;
  if (!rc && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) rc = 19;
  return rc;
}

TEST_F(KeyerDaemon, ALoggingProgramsTextGoesOnToTheDaemon) {
  Expect(InNamespaceWithDaemon(dir_ / "cwdaemon.log", BinaryPassesHostTextOn));
  if (HasFailure() || IsSkipped()) return;
  std::string log = ReadBytes(dir_ / "cwdaemon.log");
  EXPECT_EQ(QueuedCharacters(log), " cq de") << log;
  std::size_t on = log.find("<ESC>a1");
  std::size_t off = log.find("<ESC>a0");
  EXPECT_NE(on, std::string::npos) << log;
  EXPECT_LT(on, off) << log;
}

}  // namespace
