// SPDX-License-Identifier: GPL-3.0-or-later
// A typed line sent as Morse by the real binary, recorded with
// ZELTRAN_AUDIO=wav: and measured: every element and gap is the exact
// multiple of the dot length between the 50 % points of its envelope.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/common/wav.h"
#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

struct SendCase {
  const char* name;
  int device;
  int cpm;
  // Played to the private sound server (scripts/with-pulse.sh) with this
  // ZELTRAN_AUDIO and recorded there; nullptr: written with wav:.
  const char* pulse = nullptr;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

// parec on the private sound server's monitor, into a WAV file.
pid_t StartParec(const std::string& path) {
  const char* mon = std::getenv("ZELTRAN_PULSE_MONITOR");
  std::string monitor = mon && *mon ? mon : "@DEFAULT_MONITOR@";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("parec", "parec", "-d", monitor.c_str(), "--latency-msec=5", "--rate=48000", "--channels=1",
             "--format=s16le", "--file-format=wav", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

class SendingE2E : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendingE2E, TypedLineIsExactToTheSample) {
  const SendCase& c = GetParam();
  if (c.pulse && !std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "PULSE_SERVER is not set: this case runs under scripts/with-pulse.sh";
  std::string tmpl = "/tmp/zeltran-e2e-send-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  fs::path work = tmpl;
  fs::copy_file(fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT", work / "ZELTRAN.ZLT");
  std::string cfg = {'\x00', static_cast<char>(c.cpm), '\x02', '\x58', '\x00', '\x00', '\x12',
                     static_cast<char>(c.device), '\x00', '\x00', '\x01', 'e'};
  std::ofstream(work / "ZELTRAN.CFG", std::ios::binary) << cfg;
  fs::path wav = work / "paris.wav";
  pid_t parec = -1;
  if (c.pulse) {
    parec = StartParec(wav.string());
    ASSERT_GT(parec, 0);
    std::this_thread::sleep_for(2s);  // the recorder runs before anything plays
  }
  {
    SessionOptions o;
    o.env = {{"ZELTRAN_AUDIO", c.pulse ? std::string(c.pulse) : "wav:" + wav.string()},
             {"ZELTRAN_SOUNDCARD", "220"}};
    TmuxSession s(work, o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitForText("\xe2\x96\x91"));
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText(" cpm")) << s.Last().Dump();
    s.SendKeys({"F7"});
    ASSERT_TRUE(s.WaitForText(">>")) << s.Last().Dump();
    s.SendText("PARIS PARIS");
    s.SendKeys({"Enter"});
    // The line is echoed as it is sent; the prompt returns when it is over.
    ASSERT_TRUE(s.WaitFor([](const Screen& sc) { return sc.Trimmed(3) == "  PARIS PARIS"; }, 60s))
        << s.Last().Dump();
    s.SendKeys({"F10"});
    ASSERT_EQ(s.WaitExit(60s), 0) << s.Last().Dump();
  }
  if (parec > 0) {
    std::this_thread::sleep_for(300ms);
    ::kill(parec, SIGINT);
    ::waitpid(parec, nullptr, 0);
  }
  wavtest::WavFile w = wavtest::ReadWav(wav.string());
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.rate, 48000);
  std::vector<wavtest::Tone> tones = wavtest::FindTones(w.samples);
  int dot = wavtest::DotMsForCpm(c.cpm);
  std::vector<wavtest::Interval> nominal = wavtest::NominalTones("PARIS PARIS", dot);
  wavtest::TimingError e = wavtest::CompareTones(tones, nominal);
  EXPECT_TRUE(e.countMatches) << tones.size() << " tones, expected " << nominal.size();
  EXPECT_LE(e.maxTone, 1.0) << "samples, tone " << e.worstTone << " of " << tones.size();
  EXPECT_LE(e.maxGap, 1.0) << "samples, after tone " << e.worstGap << " of " << tones.size() << ": "
                           << e.worstGapMeasured << " samples";
  std::error_code ec;
  fs::remove_all(work, ec);
}

INSTANTIATE_TEST_SUITE_P(Devices, SendingE2E,
                         ::testing::Values(SendCase{"Speaker60", 1, 60}, SendCase{"SoundCard125", 6, 125},
                                           SendCase{"ParallelDac250", 2, 250},
                                           SendCase{"PulseAutoSpeaker125", 1, 125, "auto"},
                                           SendCase{"PulseSoundCard60", 6, 60, "pulse"},
                                           SendCase{"PulseAlsaSpeaker60", 1, 60, "alsa:pulse"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
