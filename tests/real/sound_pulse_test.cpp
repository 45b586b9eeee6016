// SPDX-License-Identifier: GPL-3.0-or-later
// The real-time tier: the Linux backend plays into a private PulseAudio
// server's null sink, as a stream of its own and through ALSA's "pulse" PCM;
// parec records the sink's monitor, and the recording is measured.  Run it
// under scripts/with-pulse.sh, which starts that server; elsewhere it is
// skipped.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "core/sound_report_texts.h"
#include "platform/host.h"
#include "platform/linux/pulse_stream.h"
#include "platform/linux/sound_backend.h"
#include "platform/sound.h"
#include "platform/linux/uart.h"
#include "platform/port_models.h"
#include "tests/common/keyed_lines.h"
#include "tests/common/platform_keying.h"
#include "tests/common/wav.h"

namespace {

using Clock = std::chrono::steady_clock;

// parec on the private server's monitor, writing a WAV file.
pid_t StartParec(const std::string& path) {
  const char* mon = std::getenv("ZELTRAN_PULSE_MONITOR");
  const std::string monitor = mon && *mon ? mon : "@DEFAULT_MONITOR@";
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("parec", "parec", "-d", monitor.c_str(), "--latency-msec=5", "--rate=48000", "--channels=1", "--format=s16le",
           "--file-format=wav", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Keeps a recording when the test that made it fails, removes it otherwise.
struct KeepIfFailed {
  std::string path;
  ~KeepIfFailed() {
    if (::testing::Test::HasFailure())
      std::printf("recording kept: %s\n", path.c_str());
    else
      unlink(path.c_str());
  }
};

std::string RecordingPath(const char* what) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/zeltran-pulse-" + what + "-" + std::to_string(getpid()) + ".wav";
}

void StopParec(pid_t parec) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(parec, SIGINT);
  int status = 0;
  waitpid(parec, &status, 0);
}

// True when the ramps on both sides of a square-wave tone were played whole:
// 50 to 80 samples outside its 50 % points the raised cosine of a 4 ms ramp
// is still 2-13 % of full height.  A stream that ran dry as it started
// leaves silence there (or drops the element altogether).
bool RampsWhole(const std::vector<std::int16_t>& s, const wavtest::Tone& t, double peak) {
  auto loudest = [&](double from, double to) {
    int m = 0;
    for (auto n = static_cast<std::int64_t>(std::ceil(from)); n <= static_cast<std::int64_t>(to); ++n)
      if (n >= 0 && n < static_cast<std::int64_t>(s.size())) m = std::max(m, std::abs(static_cast<int>(s[static_cast<std::size_t>(n)])));
    return m;
  };
  return loudest(t.on - 80, t.on - 50) > 0.05 * peak && loudest(t.off + 50, t.off + 80) > 0.05 * peak;
}

// Records the private server's sink while `play` sends through the output
// `mode`; the recorder runs before anything plays (the null sink renders
// ahead of a fresh recorder and stalls the first write otherwise).
// `recorderStarted` is when the recording's first sample was asked for.
wavtest::WavFile Record(const char* mode, const std::string& path, const std::function<void()>& play,
                        Clock::time_point* recorderStarted = nullptr) {
  if (recorderStarted) *recorderStarted = Clock::now();
  const pid_t parec = StartParec(path);
  if (parec <= 0) {
    ADD_FAILURE() << "parec did not start";
    return wavtest::WavFile{};
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  setenv("ZELTRAN_AUDIO", mode, 1);
  plat::SoundInit(plat::ReadHostConfig());
  const std::string status = SoundLine(plat::SoundStatus());
  EXPECT_EQ(status, "");
  if (status.empty()) play();
  plat::SoundShutdown();
  unsetenv("ZELTRAN_AUDIO");
  StopParec(parec);
  wavtest::WavFile w = wavtest::ReadWav(path);
  EXPECT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.rate, 48000);
  return w;
}

class SoundPulse : public ::testing::TestWithParam<const char*> {};

TEST_P(SoundPulse, RecordedMorseIsExact) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/with-pulse.sh";
  const std::string path = RecordingPath("morse");
  KeepIfFailed keep{path};
  const int d = wavtest::DotMsForCpm(125);
  Clock::time_point spawned, firstCall;
  const wavtest::WavFile w = Record(
      GetParam(), path,
      [&] {
        firstCall = Clock::now();
        wavtest::KeyOnPlatform("PARIS", d, 600, false);
        wavtest::KeyOnPlatform("MOE", d, 700, true);
        // Idle long enough for the stream to be stopped, then a held tone:
        // the restarted stream keeps the lengths too.
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        plat::SpeakerOn(600);
        plat::Delay(120);
        plat::SpeakerOff();
        plat::Delay(200);
      },
      &spawned);
  ASSERT_FALSE(HasFailure());

  // Auto: the square tones are told from the staircase ones by their shape,
  // and the staircase's pitch is found from the recording.
  const auto tones = wavtest::FindTones(w.samples);
  std::int64_t parisTotal = 0;
  std::vector<wavtest::Interval> nominal = wavtest::NominalTones("PARIS", d, &parisTotal);
  for (auto iv : wavtest::NominalTones("MOE", d)) nominal.push_back({iv.on + parisTotal, iv.off + parisTotal});
  ASSERT_EQ(tones.size(), nominal.size() + 1) << "tones recorded";
  const std::vector<wavtest::Tone> keyed(tones.begin(), tones.end() - 1);
  const auto err = wavtest::CompareTones(keyed, nominal);
  // Both ends at 48 kHz, no resampling: the recording is the samples played.
  EXPECT_LT(err.maxTone, 1.0);
  EXPECT_LT(err.maxGap, 1.0);
  EXPECT_NEAR(tones.back().Length(), 120 * 48, 1.0);

  // Latency, loosely: the first tone was recorded within half a second of
  // when it was asked for, counting from the recorder's start.
  const double askedMs = std::chrono::duration<double, std::milli>(firstCall - spawned).count();
  const double heardMs = tones[0].on / 48;
  EXPECT_GT(heardMs, askedMs - 500);
  EXPECT_LT(heardMs, askedMs + 500);
  const char* server = std::getenv("ZELTRAN_SOUND_SERVER");
  std::printf("through %s on %s: worst tone error %.3f, gap error %.3f samples; first tone recorded "
              "%.1f ms after the recorder was started, asked for at %.1f ms\n",
              GetParam(), server ? server : "the sound server", err.maxTone, err.maxGap, heardMs, askedMs);
  std::fflush(stdout);
}

// Every transmission after an idle spell restarts the stream, which was
// stopped to keep idle CPU low; so does the first one after start-up.  Each
// restart must hand the device a whole first element: a stream started on
// too little runs dry at once and the sound server drops or delays what
// follows, and the first element lost its start, or all of it, one time in a
// few.  So several restarts in one run, each keyed like a letter, each
// element measured to the sample and its ramps checked.
TEST_P(SoundPulse, FirstElementsAfterIdleSpellsAreWhole) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/with-pulse.sh";
  const std::string path = RecordingPath("idle");
  KeepIfFailed keep{path};
  const int d = wavtest::DotMsForCpm(125);
  constexpr int kRestarts = 6;
  const wavtest::WavFile w = Record(GetParam(), path, [&] {
    for (int k = 0; k < kRestarts; ++k) {
      // The first letter straight after start-up, the others after longer
      // than the half second of silence after which the stream is stopped.
      if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(800));
      wavtest::KeyOnPlatform("A", d, 600, false);
    }
    plat::Delay(100);
  });
  ASSERT_FALSE(HasFailure());
  const auto tones = wavtest::FindTones(w.samples);
  ASSERT_EQ(tones.size(), 2u * kRestarts) << "tones recorded";
  double peak = 0;
  for (std::int16_t v : w.samples) peak = std::max(peak, std::abs(static_cast<double>(v)));
  const double dot = d * 48.0;
  for (int k = 0; k < kRestarts; ++k) {
    const wavtest::Tone& first = tones[2 * static_cast<std::size_t>(k)];
    const wavtest::Tone& second = tones[2 * static_cast<std::size_t>(k) + 1];
    EXPECT_NEAR(first.Length(), dot, 1.0) << "first element after restart " << k;
    EXPECT_NEAR(second.on - first.off, dot, 1.0) << "gap after restart " << k;
    EXPECT_NEAR(second.Length(), 3 * dot, 1.0) << "second element after restart " << k;
    EXPECT_TRUE(RampsWhole(w.samples, first, peak)) << "first element after restart " << k << " at " << first.on;
    EXPECT_TRUE(RampsWhole(w.samples, second, peak)) << "second element after restart " << k << " at " << second.on;
    // Between letters the stream stood still: at least the idle spell.
    if (k > 0) {
      EXPECT_GT(first.on - tones[2 * static_cast<std::size_t>(k) - 1].off, 0.8 * 48000);
    }
  }
}

// The program ending straight after its last element: the stream is
// closed once that has been played (not after the silence queued behind
// it), and the element is heard whole to its last ramp.
TEST_P(SoundPulse, LastElementIsWholeWhenTheProgramEndsAtOnce) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/with-pulse.sh";
  const std::string path = RecordingPath("end");
  KeepIfFailed keep{path};
  const int d = wavtest::DotMsForCpm(125);
  const wavtest::WavFile w = Record(GetParam(), path, [&] {
    // N, and nothing after its dot: a wait returns before its end, so the
    // dot's end and its ramp are still to be played.
    plat::SpeakerOn(600);
    plat::Delay(3 * d);
    plat::SpeakerOff();
    plat::Delay(d);
    plat::SpeakerOn(600);
    plat::Delay(d);
    plat::SpeakerOff();
  });
  ASSERT_FALSE(HasFailure());
  const auto tones = wavtest::FindTones(w.samples);
  ASSERT_EQ(tones.size(), 2u) << "tones recorded";
  double peak = 0;
  for (std::int16_t v : w.samples) peak = std::max(peak, std::abs(static_cast<double>(v)));
  EXPECT_NEAR(tones[0].Length(), 3 * d * 48.0, 1.0);
  EXPECT_NEAR(tones[1].Length(), d * 48.0, 1.0);
  EXPECT_TRUE(RampsWhole(w.samples, tones[1], peak)) << "the last element at " << tones[1].on;
}

// A hand-keyed tone (timed by the clock, not the timeline) between two
// sendings, with no quiet spell long enough to stop the stream: the stream
// must not stop, drop or repeat samples around it, so every timed element
// on either side stays exact and the tone lasts about as long as the key
// was held.
TEST_P(SoundPulse, ElementsStayExactAcrossAHandKeyBetweenSendings) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/with-pulse.sh";
  const std::string path = RecordingPath("switch");
  KeepIfFailed keep{path};
  const int d = wavtest::DotMsForCpm(125);
  const std::string first = "PARIS PARIS", second = "MOE";
  const wavtest::WavFile w = Record(GetParam(), path, [&] {
    wavtest::KeyOnPlatform(first, d, 600, false);  // over 2 s of waits
    plat::SpeakerOn(600);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    plat::SpeakerOff();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    wavtest::KeyOnPlatform(second, d, 600, false);
    plat::Delay(100);
  });
  ASSERT_FALSE(HasFailure());
  const auto tones = wavtest::FindTones(w.samples);
  const auto one = wavtest::NominalTones(first, d), two = wavtest::NominalTones(second, d);
  ASSERT_EQ(tones.size(), one.size() + 1 + two.size()) << "tones recorded";
  const std::vector<wavtest::Tone> a(tones.begin(), tones.begin() + static_cast<std::ptrdiff_t>(one.size()));
  const std::vector<wavtest::Tone> b(tones.end() - static_cast<std::ptrdiff_t>(two.size()), tones.end());
  const auto ea = wavtest::CompareTones(a, one), eb = wavtest::CompareTones(b, two);
  EXPECT_LT(ea.maxTone, 1.0);
  EXPECT_LT(ea.maxGap, 1.0);
  EXPECT_LT(eb.maxTone, 1.0);
  EXPECT_LT(eb.maxGap, 1.0);
  // The hand-keyed tone: about as long as the key was held.
  EXPECT_NEAR(tones[one.size()].Length(), 150 * 48, 30 * 48);
}

// Band conditions on the server's stream, which is generated ahead and
// rewritten at every edge: the noise sounds from the run's start through
// its gaps and a quiet spell longer than the one that stops the stream,
// never drops out, and ends, faded, after the run.
TEST_P(SoundPulse, BandNoiseRunsThroughTheGapsAndEndsWithTheRun) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/with-pulse.sh";
  const std::string path = RecordingPath("band");
  KeepIfFailed keep{path};
  const int d = wavtest::DotMsForCpm(125);
  audio::BandConditions band;
  band.noise = true;
  band.snrDb = 20;
  const wavtest::WavFile w = Record(GetParam(), path, [&] {
    plat::BandOn(band, 600, audio::Wave::Square, 4);
    wavtest::KeyOnPlatform("PARIS", d, 600, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    wavtest::KeyOnPlatform("E", d, 600, false);
    plat::BandOff();
    plat::Delay(400);
  });
  ASSERT_FALSE(HasFailure());
  const std::vector<std::int16_t>& s = w.samples;
  // 10 ms windows: the noise's level (20 dB under the square's fundamental).
  const double noise = 32767 * 0.25 * 4 / 3.14159265 / std::sqrt(2.0) / 10;
  auto rms = [&](std::size_t a) {
    double sum = 0;
    for (std::size_t i = a; i < a + 480 && i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / 480);
  };
  std::size_t first = 0, last = 0;
  for (std::size_t a = 0; a + 480 <= s.size(); a += 480) {
    if (rms(a) > noise / 2) {
      if (first == 0) first = a;
      last = a;
    }
  }
  ASSERT_GT(first, 0u);
  // PARIS, the quiet spell and E; at most a second more: the stream is
  // generated ahead, and the band fades out after what was generated.
  std::int64_t paris = 0;
  wavtest::NominalTones("PARIS", d, &paris);
  const auto least = static_cast<std::size_t>(paris + 900 * 48);
  EXPECT_GT(last - first, least);
  EXPECT_LT(last - first, least + 48000);
  // A dropout: a millisecond or more of silence in the middle of noise.
  int dropouts = 0;
  std::string where;
  std::size_t still = 0;
  for (std::size_t i = first + 3 * 480; i < last; ++i) {  // past the fade in
    still = std::abs(s[i]) < 3 ? still + 1 : 0;
    if (still == 48) ++dropouts, where += " " + std::to_string(i - first);
  }
  EXPECT_EQ(dropouts, 0) << "silent at samples" << where << " of the noise";
  // After the fade, silence.
  for (std::size_t i = last + 5 * 480; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Outputs, SoundPulse, ::testing::Values("pulse", "alsa:pulse"),
                         [](const auto& p) { return std::string(p.param[0] == 'p' ? "Stream" : "AlsaPlugin"); });

// Device 4 while the output is a stream on the server, which asks for its
// samples in uneven pieces, so the waits end unevenly (dots of 25 ms were
// keyed 17-31 ms long): every DTR change is still due exactly where the
// elements put it, and none is made before it is due.
TEST(SoundPulseKeying, DtrEdgesFollowTheTimelineNotTheServersRequests) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/with-pulse.sh";
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  for (const char* v : {"ZELTRAN_COM1", "ZELTRAN_COM3", "ZELTRAN_COM4"}) setenv(v, "none", 1);
  setenv("ZELTRAN_COM2", ::ttyname(slave), 1);
  plat::SetComDevices(plat::ReadHostConfig());
  plat::ReleaseUarts();
  plat::ResetPorts();
  Settings = SettingsState{};
  setenv("ZELTRAN_AUDIO", "pulse", 1);
  plat::SoundInit(plat::ReadHostConfig());
  ASSERT_EQ(SoundLine(plat::SoundStatus()), "");
  struct Case {
    const char* text;
    int cpm;
  };
  for (const Case& c : {Case{"EN", 60}, Case{"PARIS", 250}}) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.cpm) + " cpm");
    // From idle: the stream is corked and restarts with the first change.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto log = keytest::SendKeyed(c.text, c.cpm);
    const keytest::EdgeErrors e = keytest::CompareKeyed(log, c.text, c.cpm);
    EXPECT_TRUE(e.countMatches) << e.edges << " DTR edges, expected " << e.expected;
    EXPECT_TRUE(e.rtsAround);
    EXPECT_LT(e.maxDueMs, 0.01);
    for (const plat::KeyedLineChange& l : log) EXPECT_GE(l.ns, l.dueNs);
  }
  plat::SoundShutdown();
  unsetenv("ZELTRAN_AUDIO");
  plat::ReleaseUarts();
  for (const char* v : {"ZELTRAN_COM1", "ZELTRAN_COM2", "ZELTRAN_COM3", "ZELTRAN_COM4"}) setenv(v, "none", 1);
  plat::SetComDevices(plat::ReadHostConfig());
  close(slave);
  close(master);
}

// ZELTRAN_AUDIO_KEEP: the stream plays on through the quiet it names, where
// without it the stream stops after its own default (half a second on
// PulseAudio, 5 s on PipeWire); the server tells which (pactl).
TEST(SoundPulseKeep, TheStreamPlaysOnThroughTheQuietAskedFor) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/with-pulse.sh";
  auto corked = [] {
    std::string out;
    if (FILE* p = popen("pactl list sink-inputs 2>/dev/null", "r")) {
      char buf[4096];
      for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      pclose(p);
    }
    if (out.find("Corked: yes") != std::string::npos) return std::string("corked");
    if (out.find("Corked: no") != std::string::npos) return std::string("playing");
    return "no stream: " + out;
  };
  // A value not understood is told, and the default kept.
  const struct {
    const char* keep;
    bool playing;
    const char* line;
  } cases[] = {{"", false, ""},
               {"20", true, ""},
               {"5s", false,
                "ZELTRAN_AUDIO_KEEP=5s is not a number of seconds from 0.1 to 3600: the sound server's stream stops "
                "after its usual quiet spell."}};
  for (const auto& c : cases) {
    const char* keep = c.keep;
    SCOPED_TRACE(std::string("ZELTRAN_AUDIO_KEEP=") + keep);
    setenv("ZELTRAN_AUDIO", "pulse", 1);
    setenv("ZELTRAN_AUDIO_KEEP", keep, 1);
    plat::SoundInit(plat::ReadHostConfig());
    EXPECT_EQ(SoundLine(plat::SoundStatus()), c.line);
    plat::SpeakerOn(600);
    plat::Delay(100);
    plat::SpeakerOff();
    plat::Delay(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    EXPECT_EQ(corked(), c.playing ? "playing" : "corked");
    plat::SoundShutdown();
  }
  unsetenv("ZELTRAN_AUDIO_KEEP");
  unsetenv("ZELTRAN_AUDIO");
}

// What the server is asked to keep of its own beyond the stream (PulseAudio:
// how far its sink renders ahead of what it plays; PipeWire: the length of
// its processing cycle) is how late a hand key's sidetone can be at best, so
// the server is asked for little and must grant it, while the stream stays
// long and its requests few.  PipeWire's pulse service gives 256 frames to
// a client that does not ask for less in its own way, whatever the buffer
// attributes say.
struct ServerAsk {
  const char* name;
  int target;  // frames kept queued
  int server;  // frames the server is to keep of its own
};

void PrintTo(const ServerAsk& a, std::ostream* os) { *os << a.name; }

class SoundPulseKeyingServer : public ::testing::TestWithParam<ServerAsk> {};

TEST_P(SoundPulseKeyingServer, GrantsTheShortCycleAskedForAndFewRequests) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/with-pulse.sh";
  const ServerAsk a = GetParam();
  plat::PulseStream stream;
  ASSERT_TRUE(stream.Open("", a.target, a.server, 2000));
  const plat::PulseStream::Buffer got = stream.Granted();
  // Told in microseconds: within a frame of what was asked.
  EXPECT_GT(got.server, 0);
  EXPECT_LE(got.server, a.server + 1);
  EXPECT_GE(got.server, a.server - 1);
  // The queue stays about as long as asked, and is asked to be filled about
  // half of it at a time.
  EXPECT_GE(got.target, a.target - 2 * a.server);
  EXPECT_LE(got.target, a.target + a.server);
  EXPECT_GE(got.request, a.target / 2 - 2 * a.server);
  stream.Close();
}

INSTANTIATE_TEST_SUITE_P(, SoundPulseKeyingServer,
                         ::testing::Values(ServerAsk{"Cycle64Of500ms", 500 * 48, 64},
                                           ServerAsk{"Cycle64Of200ms", 200 * 48, 64},
                                           ServerAsk{"Cycle96Of200ms", 200 * 48, 96},
                                           ServerAsk{"Cycle48Of100ms", 100 * 48, 48}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
