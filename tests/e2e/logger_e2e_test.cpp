// SPDX-License-Identifier: GPL-3.0-or-later
// A real logging program keys through Zeltran: tlf, the terminal contest
// logger, set up to key through the keyer daemon at Zeltran's keyer server
// (ZELTRAN_KEYER_SERVER on loopback), sends its CQ message with F1 in a
// tmux server of its own; Zeltran keys it on the speaker into a WAV file,
// which must hold the message at tlf's speed, exact to the sample.
// Skipped where tlf is not installed (scripts/setup.sh --test installs it).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/wav.h"
#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "";
  for (std::size_t at = 0; at <= p.size();) {
    std::size_t end = std::min(p.find(':', at), p.size());
    if (end > at && ::access((p.substr(at, end - at) + "/" + tool).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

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

// tlf in a tmux server of its own, on its own socket; ended with it.
class TlfSession {
 public:
  TlfSession(const fs::path& dir) : socket_((dir / "tlf.sock").string()), dir_(dir) {
    const std::string cmd = "tlf -n; exec sleep 600";
    started_ = Tmux({"new-session", "-d", "-s", "tlf", "-x", "80", "-y", "25", "-c", dir.string(), cmd}) == 0;
  }
  ~TlfSession() { Tmux({"kill-server"}); }
  bool Started() const { return started_; }
  void SendKeys(const std::string& key) { Tmux({"send-keys", "-t", "tlf", key}); }
  std::string Screen() {
    std::string out;
    Tmux({"capture-pane", "-p", "-t", "tlf"}, &out);
    return out;
  }
  bool WaitForText(const std::string& text, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  int Tmux(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv{"tmux", "-S", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    const char* path = std::getenv("PATH");
    std::vector<std::string> env{"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "HOME=" + dir_.string(),
                                 "TERM=xterm-256color", "LANG=C.UTF-8"};
    return RunTool(argv, env, out, "/dev/null", "", (dir_ / "tmux.err").string());
  }
  std::string socket_;
  fs::path dir_;
  bool started_ = false;
};

TEST(LoggerE2E, TlfKeysItsCqMessageThroughTheKeyerServer) {
  if (!OnPath("tlf")) GTEST_SKIP() << "tlf is not installed (scripts/setup.sh --test)";
  std::string tmpl = "/tmp/zeltran-e2e-tlf-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path work = tmpl;
  fs::create_directory(work / "zeltran");
  fs::create_directory(work / "tlf");
  fs::copy_file(fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT", work / "zeltran" / "ZELTRAN.ZLT");
  const int port = FreeUdpPort();
  std::ofstream(work / "tlf" / "logcfg.dat") << "RULES=qso\nCALL=ZL1TST\nNETKEYER\nNETKEYERPORT=" << port
                                             << "\nNETKEYERHOST=127.0.0.1\nCWSPEED=24\nWEIGHT=0\nTXDELAY=0\n";
  const fs::path wav = work / "cq.wav";
  {
    SessionOptions o;
    o.env = {{"ZELTRAN_AUDIO", "wav:" + wav.string()}, {"ZELTRAN_KEYER_SERVER", std::to_string(port)}};
    TmuxSession z(work / "zeltran", o);
    ASSERT_TRUE(z.Started()) << z.Error();
    ASSERT_TRUE(z.WaitForText("\xe2\x96\x91"));
    z.SendText("x");
    ASSERT_TRUE(z.WaitForText("Keyer server on UDP 127.0.0.1:" + std::to_string(port))) << z.Last().Dump();

    TlfSession tlf(work / "tlf");
    ASSERT_TRUE(tlf.Started());
    ASSERT_TRUE(tlf.WaitForText("Press any key", kWait)) << tlf.Screen();
    tlf.SendKeys("Space");
    ASSERT_TRUE(tlf.WaitForText("== qso ==", kWait)) << tlf.Screen();
    tlf.SendKeys("F1");
    // The message is shown in Zeltran's send pane as it is keyed.
    EXPECT_TRUE(z.WaitForText("CQ CQ DX DE ZL1TST ZL1TST K", 60s)) << z.Last().Dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    z.SendKeys({"F10"});
    EXPECT_EQ(z.WaitExit(), 0) << z.Last().Dump();
  }
  wavtest::WavFile w = wavtest::ReadWav(wav.string());
  ASSERT_TRUE(w.ok) << w.error;
  const std::vector<wavtest::Tone> tones = wavtest::FindTones(w.samples);
  const std::vector<wavtest::Interval> nominal = wavtest::StandardTones("CQ CQ DX DE ZL1TST ZL1TST K", 2400);
  const wavtest::TimingError e = wavtest::CompareTones(tones, nominal);
  std::printf("tlf's CQ at 24 wpm: %zu tones, largest error %.2f samples of a tone, %.2f of a gap\n", tones.size(),
              e.maxTone, e.maxGap);
  EXPECT_TRUE(e.countMatches) << tones.size() << " tones, expected " << nominal.size();
  EXPECT_LE(e.maxTone, 1.0) << "tone " << e.worstTone;
  EXPECT_LE(e.maxGap, 1.0) << "after tone " << e.worstGap << ": " << e.worstGapMeasured;
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
