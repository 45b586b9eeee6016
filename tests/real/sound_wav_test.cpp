// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux sound backend writing wav:PATH, paced in real time: the file it
// leaves is measured tone by tone, also after the writer was killed.
#include <gtest/gtest.h>
#include <sched.h>
#include <sndfile.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/sound_report_texts.h"
#include "platform/audio/tone_timeline.h"
#include "platform/host.h"
#include "platform/linux/sound_backend.h"
#include "platform/sound.h"
#include "tests/common/platform_keying.h"
#include "tests/common/wav.h"

namespace {

// How early a wait may end: the timeline's run-ahead margin, in ms.
constexpr double kAheadMs = audio::TimelineParams{}.aheadSamples / double(audio::kSamplesPerMs);

using Clock = std::chrono::steady_clock;

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/zeltran-" + std::to_string(getpid()) + "-" + name;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class SoundWav : public ::testing::Test {
 protected:
  void TearDown() override {
    plat::SoundShutdown();
    plat::SetSpeakerSine(false);
    unsetenv("ZELTRAN_AUDIO");
    if (!path_.empty()) unlink(path_.c_str());
  }
  void Open(const std::string& name) {
    path_ = TempPath(name);
    setenv("ZELTRAN_AUDIO", ("wav:" + path_).c_str(), 1);
    plat::SoundInit(plat::ReadHostConfig());
    ASSERT_EQ(SoundLine(plat::SoundStatus()), "");
  }
  std::string path_;
};

// The speaker (square) and the DAC (staircase) keyed at two speeds: the
// program is held to real time, the file's header is whole, and every tone
// and gap in it is its nominal length to the sample.
TEST_F(SoundWav, KeyedMorseIsExactAndPacedInRealTime) {
  struct Case {
    const char* text;
    int cpm;
    bool sine;
    int hz;
  };
  const Case cases[] = {{"PARIS", 250, false, 600}, {"MOE", 125, true, 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.cpm));
    Open("keyed.wav");
    const int d = wavtest::DotMsForCpm(c.cpm);
    std::int64_t total = 0;
    const auto nominal = wavtest::NominalTones(c.text, d, &total);
    const auto start = Clock::now();
    wavtest::KeyOnPlatform(c.text, d, c.hz, c.sine);
    const double elapsed = Ms(Clock::now() - start);
    plat::SoundShutdown();
    plat::SoundShutdown();  // a second call does nothing

    // The waits took the keying's time, less at most the margin by which a
    // wait ends early and the lead of the first tone.
    EXPECT_GE(elapsed, static_cast<double>(total) / 48 - kAheadMs - 5);
    EXPECT_LT(elapsed, static_cast<double>(total) / 48 + 1000);

    const wavtest::WavFile w = wavtest::ReadWav(path_);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.rate, 48000);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.dataSize, w.fileSize - w.dataOffset);
    EXPECT_EQ(w.riffSize, w.fileSize - 8);
    // The file holds the session as it was played: as long as it took.
    EXPECT_NEAR(static_cast<double>(w.samples.size()) / 48, elapsed, 200);

    wavtest::MeasureOptions mo;
    mo.hz = c.hz;
    const auto tones = wavtest::FindTones(w.samples, mo);
    const auto err = wavtest::CompareTones(tones, nominal);
    ASSERT_TRUE(err.countMatches) << tones.size() << " tones, expected " << nominal.size();
    EXPECT_LT(err.maxTone, 1.0);
    EXPECT_LT(err.maxGap, 1.0);
    plat::SoundShutdown();
    unlink(path_.c_str());
  }
}

// The level of hz in the samples [from, to), relative to full scale: the
// correlation with a sine and a cosine over whole cycles.
double LevelAt(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, double hz) {
  const double w = 2 * M_PI * hz / audio::kSampleRate;
  double c = 0, q = 0;
  for (std::size_t n = from; n < to; ++n) {
    c += s[n] * std::cos(w * static_cast<double>(n));
    q += s[n] * std::sin(w * static_cast<double>(n));
  }
  return 2 * std::hypot(c, q) / static_cast<double>(to - from) / 32767.0;
}

// The speaker sounds its square wave (the third harmonic a third of the
// fundamental, -9.5 dB) unless it is set to the clean sine, whose third
// harmonic is nowhere; the choice holds over a new start of the output.
TEST_F(SoundWav, TheSpeakerSoundsASineOnlyWhenSetTo) {
  struct Case {
    const char* name;
    bool sine;
    bool setBeforeStart;
    double thirdDbAtMost, thirdDbAtLeast;
  };
  const Case cases[] = {{"square", false, false, -9.0, -10.5},
                        {"sine", true, false, -60.0, -400.0},
                        {"sine set before the start", true, true, -60.0, -400.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setBeforeStart) plat::SetSpeakerSine(c.sine);
    Open("speaker.wav");
    if (!c.setBeforeStart) plat::SetSpeakerSine(c.sine);
    plat::SpeakerOn(600);
    plat::Delay(300);
    plat::SpeakerOff();
    plat::Delay(20);
    plat::SoundShutdown();
    plat::SetSpeakerSine(false);
    const wavtest::WavFile w = wavtest::ReadWav(path_);
    ASSERT_TRUE(w.ok) << w.error;
    std::size_t first = 0;
    while (first < w.samples.size() && w.samples[first] == 0) ++first;
    // 200 ms (120 whole cycles) from 50 ms into the tone.
    const std::size_t from = first + 50 * 48, to = from + 200 * 48;
    ASSERT_LT(to, w.samples.size());
    const double fundamental = LevelAt(w.samples, from, to, 600);
    const double third = LevelAt(w.samples, from, to, 1800);
    EXPECT_GT(fundamental, 0.3);
    const double db = 20 * std::log10(std::max(third, 1e-20) / fundamental);
    EXPECT_LE(db, c.thirdDbAtMost);
    EXPECT_GE(db, c.thirdDbAtLeast);
    unlink(path_.c_str());
  }
}

// After the program has been idle, the file has gone on in real time with
// silence, and a new tone starts at once, not where the cursor was left.
TEST_F(SoundWav, IdleTimeIsSilenceAndTheNextToneIsPrompt) {
  Open("idle.wav");
  plat::SpeakerOn(800);
  plat::Delay(40);
  plat::SpeakerOff();
  plat::Delay(10);
  const auto first = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const double idle = Ms(Clock::now() - first);
  plat::SpeakerOn(800);
  plat::Delay(40);
  plat::SpeakerOff();
  plat::SoundShutdown();
  const wavtest::WavFile w = wavtest::ReadWav(path_);
  ASSERT_TRUE(w.ok) << w.error;
  const auto tones = wavtest::FindTones(w.samples);
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(tones[0].Length(), 40 * 48, 1.0);
  EXPECT_NEAR(tones[1].Length(), 40 * 48, 1.0);
  // The gap: the 10 ms wait, what was left of it, the idle time and the lead
  // (the wait may have ended up to the run-ahead margin before its end).
  const double gapMs = (tones[1].on - tones[0].off) / 48;
  EXPECT_GT(gapMs, idle + 10 - kAheadMs);
  EXPECT_LT(gapMs, idle + 10 + 4 + 100);
}

// A writer killed in the middle of a tone leaves a valid file: the header
// covers the samples written (at most one block short of the file's end),
// and every complete tone in it has its length.
TEST_F(SoundWav, KilledWriterLeavesAValidFile) {
  path_ = TempPath("killed.wav");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("ZELTRAN_AUDIO", ("wav:" + path_).c_str(), 1);
    plat::SoundInit(plat::ReadHostConfig());
    for (;;) {
      plat::SpeakerOn(600);
      plat::Delay(50);
      plat::SpeakerOff();
      plat::Delay(30);
    }
  }
  // Wait until the file has some tones in it, then kill the writer.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  struct stat st{};
  while (Clock::now() < deadline && (stat(path_.c_str(), &st) != 0 || st.st_size < 1024 + 2 * 48 * 500))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(37));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  const wavtest::WavFile w = wavtest::ReadWav(path_);
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_FALSE(w.dataTruncated);
  EXPECT_EQ(w.riffSize, w.dataOffset - 8 + w.dataSize);
  EXPECT_LE(w.dataSize, w.fileSize - w.dataOffset);
  EXPECT_LT(w.fileSize - w.dataOffset - w.dataSize, 2u * 4800);
  EXPECT_GE(w.samples.size(), 48u * 500);
  auto tones = wavtest::FindTones(w.samples);
  // The last tone may be cut by the kill.
  if (!tones.empty() && tones.back().off > static_cast<double>(w.samples.size()) - 200) tones.pop_back();
  ASSERT_GE(tones.size(), 5u);
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_NEAR(tones[i].Length(), 50 * 48, 1.0) << "tone " << i;
    if (i + 1 < tones.size()) {
      EXPECT_NEAR(tones[i + 1].on - tones[i].off, 30 * 48, 1.0) << "gap " << i;
    }
  }
}

// A session past 4 GiB: the header becomes RF64, whose 64-bit sizes count
// the whole file, where RIFF's 32-bit sizes would wrap (and a 4.46 GB file
// would play as 7 minutes).  The file is made that long without writing
// 4 GiB: once the recording is under way it is extended from outside, as a
// sparse file, and the header of the next block is laid out for its length.
TEST_F(SoundWav, ASessionPast4GiBGetsAnRf64Header) {
  Open("long.wav");
  plat::SpeakerOn(600);
  plat::Delay(60);
  plat::SpeakerOff();
  plat::Delay(40);
  const off_t past = (off_t{1} << 32) + 1000000;
  ASSERT_EQ(truncate(path_.c_str(), past), 0);
  plat::SpeakerOn(600);
  plat::Delay(60);
  plat::SpeakerOff();
  plat::Delay(40);
  plat::SoundShutdown();

  std::ifstream f(path_, std::ios::binary);
  std::string head(256, '\0');
  f.read(head.data(), static_cast<std::streamsize>(head.size()));
  struct stat st{};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  ASSERT_EQ(st.st_size, past);
  auto le64 = [&](std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(head[at + static_cast<std::size_t>(i)]);
    return v;
  };
  ASSERT_EQ(head.substr(0, 4), "RF64");
  EXPECT_EQ(head.substr(4, 4), std::string(4, '\xFF'));
  EXPECT_EQ(head.substr(8, 8), "WAVEds64");
  const std::size_t data = head.find("data");
  ASSERT_NE(data, std::string::npos);
  const std::uint64_t dataOffset = data + 8;
  EXPECT_EQ(le64(20), static_cast<std::uint64_t>(past) - 8);           // the RIFF size
  EXPECT_EQ(le64(28), static_cast<std::uint64_t>(past) - dataOffset);  // the data size
  EXPECT_EQ(le64(36), (static_cast<std::uint64_t>(past) - dataOffset) / 2);  // the samples
  // And libsndfile reads it as that long.
  SF_INFO info{};
  SNDFILE* sf = sf_open(path_.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(static_cast<std::uint64_t>(info.frames), (static_cast<std::uint64_t>(past) - dataOffset) / 2);
  EXPECT_EQ(info.samplerate, 48000);
  sf_close(sf);
}

// Outputs that cannot be had: the program is told in one line, and the waits
// still keep time.
TEST_F(SoundWav, UnavailableOutputsFallBackToSilentPacing) {
  struct Case {
    const char* mode;
    const char* status;
  };
  const Case cases[] = {
      {"none", ""},
      {"alsa:zeltran_no_such_device",
       "Cannot open ALSA device zeltran_no_such_device (ZELTRAN_AUDIO=alsa:zeltran_no_such_device): Morse is "
       "timed but silent."},
      {"wav:/nonexistent-zeltran-dir/x.wav",
       "Cannot write the sound file /nonexistent-zeltran-dir/x.wav: Morse is timed but silent."},
      {"bogus", "ZELTRAN_AUDIO=bogus is not understood: Morse is timed but silent."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    setenv("ZELTRAN_AUDIO", c.mode, 1);
    plat::SoundInit(plat::ReadHostConfig());
    EXPECT_EQ(SoundLine(plat::SoundStatus()), c.status);
    const auto start = Clock::now();
    plat::SpeakerOn(600);
    plat::Delay(150);
    plat::SpeakerOff();
    plat::Delay(100);
    EXPECT_GE(Ms(Clock::now() - start), 250 - kAheadMs - 5);
    plat::SoundShutdown();
  }
}

// A recording whose disk fills up: the user is told once, the samples that
// did get written stay, and the file is finalised with a header that covers
// exactly them (today's file had more bytes than its header said).  Run in a
// child, once under a file size limit (RLIMIT_FSIZE, SIGXFSZ ignored), and
// once on a 64 KB file system of its own (skipped where a mount is not
// permitted); the child sends back its notice and the file.
TEST_F(SoundWav, AFullDiskEndsTheRecordingWithAValidFile) {
  struct Case {
    const char* what;
    bool tmpfs;
    const char* reason;
  };
  const Case cases[] = {{"a file size limit", false, "File too large"},
                        {"a full file system", true, "No space left on device"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = TempPath("full-XXXXXX");
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/full.wav";
    // An odd limit: the last write ends in the middle of a sample (the
    // samples start at an even offset).
    const rlim_t limit = 44 + 2 * 48 * 400 + 1;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(out[0]);
      if (c.tmpfs) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("zeltran-full", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
          _exit(77);
      } else {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
      }
      setenv("ZELTRAN_AUDIO", ("wav:" + path).c_str(), 1);
      plat::SoundInit(plat::ReadHostConfig());
      if (!SoundLine(plat::SoundStatus()).empty()) _exit(4);
      std::string notices;
      for (int i = 0; i < 12; ++i) {  // about 1 s: more than either disk takes
        plat::SpeakerOn(600);
        plat::Delay(50);
        plat::SpeakerOff();
        plat::Delay(30);
        notices += SoundLine(plat::TakeSoundNotice());
      }
      plat::SoundShutdown();
      notices += SoundLine(plat::TakeSoundNotice());
      std::ifstream f(path, std::ios::binary);
      const std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      const std::string msg = notices + "\n" + file;
      for (std::size_t at = 0; at < msg.size();) {
        const ssize_t w = write(out[1], msg.data() + at, msg.size() - at);
        if (w <= 0) _exit(5);
        at += static_cast<std::size_t>(w);
      }
      _exit(0);
    }
    close(out[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    rmdir(dir.c_str());
    if (c.tmpfs && WIFEXITED(status) && WEXITSTATUS(status) == 77)
      GTEST_SKIP() << "no file system of its own can be mounted here";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    const std::size_t nl = got.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_EQ(got.substr(0, nl), "Cannot write the sound file " + path + " (" + c.reason +
                                     "): the recording ends here and the file keeps what was written.");
    const std::string copy = TempPath("full-copy.wav");
    std::ofstream(copy, std::ios::binary) << got.substr(nl + 1);
    const wavtest::WavFile w = wavtest::ReadWav(copy);
    unlink(copy.c_str());
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_FALSE(w.dataTruncated);
    EXPECT_EQ(w.dataSize, w.fileSize - w.dataOffset);
    EXPECT_EQ(w.riffSize, w.fileSize - 8);
    EXPECT_EQ(w.dataSize % 2, 0u);
    if (!c.tmpfs) {
      EXPECT_EQ(w.fileSize, limit - 1);  // all the room there was, in whole samples
    } else {
      EXPECT_GE(w.fileSize, 32u * 1024);
    }
    // What was kept is the session as played: its tones are there.  (Their
    // lengths are measured by the tests above; a child held off a loaded
    // machine's CPU may place an edge late.)
    EXPECT_GE(wavtest::FindTones(w.samples).size(), 4u);
  }
}

}  // namespace

namespace {

// Fresh sessions, each idle a while after its start before it sends: the
// playback thread then has that much silence to write when the first tone
// comes, while the program places the first element.  The first element of
// every session is as exact as the rest.
TEST_F(SoundWav, FirstElementOfEveryFreshSessionIsExact) {
  const int d = wavtest::DotMsForCpm(250);
  const std::string text = "EN";
  const auto nominal = wavtest::NominalTones(text, d);
  for (int i = 0; i < 8; ++i) {
    const int idleMs = 200 + 300 * i;
    SCOPED_TRACE("session " + std::to_string(i) + ", idle " + std::to_string(idleMs) + " ms");
    Open("fresh.wav");
    std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
    wavtest::KeyOnPlatform(text, d, 600, false);
    plat::SoundShutdown();
    const wavtest::WavFile w = wavtest::ReadWav(path_);
    ASSERT_TRUE(w.ok) << w.error;
    const auto tones = wavtest::FindTones(w.samples);
    const auto err = wavtest::CompareTones(tones, nominal);
    ASSERT_TRUE(err.countMatches) << tones.size() << " tones, expected " << nominal.size();
    EXPECT_LT(err.maxTone, 1.0) << "tone " << err.worstTone;
    EXPECT_LT(err.maxGap, 1.0) << "after tone " << err.worstGap;
    unlink(path_.c_str());
  }
}

}  // namespace
