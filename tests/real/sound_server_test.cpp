// SPDX-License-Identifier: GPL-3.0-or-later
// The sound server failing: never reachable, or gone in the middle of a
// transmission.  Either way Morse goes on timed but silent, the user is told
// once, and no wait is left hanging on a server that will never ask for more;
// a server that comes back is heard again from the next transmission.
// These cases run a PulseAudio server of their own (private socket and
// configuration, null sink), kill it and start it again on the same socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/sound_report_texts.h"
#include "platform/audio/tone_timeline.h"
#include "platform/host.h"
#include "platform/linux/sound_backend.h"
#include "platform/sound.h"
#include "tests/common/wav.h"

namespace {

// How early a wait may end: the timeline's run-ahead margin, in ms.
constexpr double kAheadMs = audio::TimelineParams{}.aheadSamples / double(audio::kSamplesPerMs);

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kNoServer = "No sound server answered (ZELTRAN_AUDIO=pulse): Morse is timed but silent.";
constexpr const char* kGone =
    "The sound server has gone (ZELTRAN_AUDIO=pulse): Morse is timed but silent until it is back.";
constexpr const char* kBack = "The sound server is back (ZELTRAN_AUDIO=pulse): sound resumes.";

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Sets environment variables for one test and puts the old values back.
class Env {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? old : "", old != nullptr});
    setenv(name, value.c_str(), 1);
  }
  ~Env() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      it->had ? setenv(it->name, it->value.c_str(), 1) : unsetenv(it->name);
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
};

bool Connectable(const std::string& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  socketPath.copy(a.sun_path, sizeof a.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A headless sound server in a directory of its own: PulseAudio, or
// PipeWire with its session manager and its PulseAudio service
// (pipewire-pulse), each on a private D-Bus, with no device monitors.  Kill
// and Start end and start the PulseAudio server, or PipeWire's PulseAudio
// service, on the same socket.
enum class ServerKind { PulseAudio, PipeWire };

class PrivateServer {
 public:
  explicit PrivateServer(ServerKind kind = ServerKind::PulseAudio) : kind_(kind) {
    std::string tmpl = (fs::temp_directory_path() / "zeltran-server-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    base_ = tmpl;
    fs::create_directories(base_ / "home/.config/pulse");
    fs::create_directories(base_ / "run");
    fs::permissions(base_ / "run", fs::perms::owner_all);
    std::ofstream(base_ / "home/.config/pulse/client.conf") << "autospawn = no\nenable-memfd = no\n";
    if (kind_ == ServerKind::PulseAudio) {
      std::ofstream(base_ / "home/.config/pulse/daemon.conf")
          << "daemonize = no\nexit-idle-time = -1\ndefault-sample-rate = 48000\ndefault-sample-channels = 1\n"
             "enable-memfd = no\n";
    } else {
      fs::create_directories(base_ / "home/.config/pipewire/pipewire.conf.d");
      fs::create_directories(base_ / "home/.config/wireplumber/main.lua.d");
      fs::create_directories(base_ / "home/.config/wireplumber/bluetooth.lua.d");
      std::ofstream(base_ / "home/.config/pipewire/pipewire.conf.d/zeltran.conf")
          << "context.properties = { default.clock.rate = 48000 }\n"
             "context.objects = [ { factory = adapter args = { factory.name = support.null-audio-sink\n"
             "  node.name = \"zeltran\" media.class = \"Audio/Sink\" audio.position = \"MONO\"\n"
             "  object.linger = true monitor.channel-volumes = true } } ]\n";
      // No device of this machine is opened: the session manager only links.
      std::ofstream(base_ / "home/.config/wireplumber/main.lua.d/51-zeltran.lua")
          << "alsa_monitor.enabled = false\n"
             "v4l2_monitor = v4l2_monitor or {}\nv4l2_monitor.enabled = false\n"
             "libcamera_monitor = libcamera_monitor or {}\nlibcamera_monitor.enabled = false\n";
      std::ofstream(base_ / "home/.config/wireplumber/bluetooth.lua.d/51-zeltran.lua")
          << "bluez_monitor.enabled = false\n";
      const std::string bus = (base_ / "run/bus").string();
      helpers_.push_back(Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--address=unix:path=" + bus}));
      // Up to 10 s each: a loaded two-core machine starts them slowly.
      for (int i = 0; i < 1000 && !Connectable(bus); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      helpers_.push_back(Spawn({"pipewire"}));
      for (int i = 0; i < 1000 && !Connectable((base_ / "run/pipewire-0").string()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      helpers_.push_back(Spawn({"wireplumber"}));
    }
    Start();
  }
  // Starts the server (again, after Kill: on the same socket), and a
  // recorder of its sink: into `recording` as a WAV file, or nowhere.
  void Start(const std::string& recording = "") {
    if (base_.empty()) return;
    if (kind_ == ServerKind::PulseAudio) {
      const std::string socketArg = "module-native-protocol-unix socket=" + Socket() + " auth-anonymous=1";
      const std::string log = "--log-target=file:" + (base_ / "pulse.log").string();
      // No shared memory with clients (see scripts/with-pulse.sh).
      pid_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "--disable-shm=yes",
                    "--disallow-exit=yes", log, "-L", socketArg, "-L",
                    "module-null-sink sink_name=zeltran rate=48000 channels=1"});
    } else {
      pid_ = Spawn({"pipewire-pulse"});
    }
    for (int i = 0; i < 400 && pid_ > 0 && !Connectable(Socket()); ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    up_ = pid_ > 0 && Connectable(Socket());
    if (!up_) return;
    // A null sink that nobody records renders ahead in blocks of seconds
    // and then stalls the first stream; a recorder keeps it in real time.
    if (recording.empty())
      recorder_ = Spawn({"sh", "-c", "exec parec -d zeltran.monitor --latency-msec=5 >/dev/null 2>&1"});
    else
      recorder_ = Spawn({"parec", "-d", "zeltran.monitor", "--latency-msec=5", "--rate=48000", "--channels=1",
                         "--format=s16le", "--file-format=wav", recording});
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  ~PrivateServer() {
    Kill();
    for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it) End(*it, SIGTERM);
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }
  bool Up() const { return up_; }
  std::string Socket() const {
    return (base_ / (kind_ == ServerKind::PulseAudio ? "run/native" : "run/pulse/native")).string();
  }
  std::string Cookie() const { return (base_ / "cookie").string(); }
  // Ends the recorder so that its file is complete.
  void StopRecorder() { End(recorder_, SIGINT); }
  void Kill() {
    End(recorder_, SIGKILL);
    End(pid_, SIGKILL);
  }

 private:
  // Runs a program of the server's in its private environment.
  pid_t Spawn(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("HOME", (base_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base_ / "home/.config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (base_ / "run").c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + Socket()).c_str(), 1);
    setenv("PULSE_COOKIE", Cookie().c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (base_ / "run/pulse").c_str(), 1);
    // Nothing of a server the test itself may run under (scripts/with-*.sh).
    unsetenv("PIPEWIRE_RUNTIME_DIR");
    unsetenv("PIPEWIRE_REMOTE");
    if (kind_ == ServerKind::PulseAudio) {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
      setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (base_ / "run/bus").string()).c_str(), 1);
      // Its own log, not the test's output.
      const std::string log = (base_ / (fs::path(args[0]).filename().string() + ".log")).string();
      if (FILE* f = std::freopen(log.c_str(), "a", stderr)) (void)f;
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  static void End(pid_t& pid, int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

  ServerKind kind_;
  fs::path base_;
  pid_t pid_ = -1;
  pid_t recorder_ = -1;
  std::vector<pid_t> helpers_;
  bool up_ = false;
};

bool HavePulseaudio() { return std::system("command -v pulseaudio >/dev/null 2>&1") == 0; }
bool HavePipeWire() {
  return std::system("for p in pipewire pipewire-pulse wireplumber dbus-daemon parec; do "
                     "command -v $p >/dev/null || exit 1; done") == 0;
}

TEST(SoundServer, UnreachableServerGivesTimedSilence) {
  Env env;
  env.Set("PULSE_SERVER", "unix:" + (fs::temp_directory_path() / "zeltran-no-such-dir/native").string());
  env.Set("ZELTRAN_AUDIO", "pulse");
  plat::SoundInit(plat::ReadHostConfig());
  EXPECT_EQ(SoundLine(plat::SoundStatus()), kNoServer);
  const auto t0 = Clock::now();
  plat::SpeakerOn(600);
  plat::Delay(60);
  plat::SpeakerOff();
  plat::Delay(60);
  // Paced by the clock all the same (the last wait ends up to the run-ahead
  // margin before its end, so that what follows it can be placed in time).
  EXPECT_GE(MsSince(t0), 120.0 - kAheadMs - 5);
  plat::SoundShutdown();
}

// What the server says is playing to it, from pactl.
std::string SinkInputs() {
  std::string out;
  if (FILE* p = popen("pactl list sink-inputs 2>/dev/null", "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A stream of our own on the sink asked for (by auto too, when a server
// answers); a sink that does not exist is refused, not replaced.
TEST(SoundServer, StreamGoesToTheSinkAskedFor) {
  if (!HavePulseaudio()) GTEST_SKIP() << "pulseaudio is not installed";
  PrivateServer server;
  ASSERT_TRUE(server.Up()) << "the private server did not start";
  Env env;
  env.Set("PULSE_SERVER", "unix:" + server.Socket());
  env.Set("PULSE_COOKIE", server.Cookie());
  const struct {
    const char* mode;
    bool plays;
  } cases[] = {{"pulse:zeltran", true}, {"auto", true}, {"pulse", true}, {"pulse:zeltran_no_such_sink", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    env.Set("ZELTRAN_AUDIO", c.mode);
    plat::SoundInit(plat::ReadHostConfig());
    EXPECT_EQ(SoundLine(plat::SoundStatus()), c.plays ? ""
                                           : "No sound server with a sink zeltran_no_such_sink answered "
                                             "(ZELTRAN_AUDIO=pulse:zeltran_no_such_sink): Morse is timed but silent.");
    plat::SpeakerOn(600);
    plat::Delay(100);
    const std::string inputs = SinkInputs();
    plat::SpeakerOff();
    plat::Delay(40);
    plat::SoundShutdown();
    if (c.plays) {
      EXPECT_NE(inputs.find("application.name = \"Zeltran\""), std::string::npos) << inputs;
      EXPECT_NE(inputs.find("media.name = \"Morse\""), std::string::npos) << inputs;
      EXPECT_NE(inputs.find("Sink: 0"), std::string::npos) << inputs;  // the null sink, the only one
    } else {
      EXPECT_EQ(inputs.find("Zeltran"), std::string::npos) << inputs;
    }
  }
}

// The server killed in the middle of a tone, or while the stream stood
// corked between transmissions: the waits go on to their ends on the clock,
// none of them hangs on a server that is not there, and the user is told
// once (killed while idle, before the next transmission).
TEST(SoundServer, ServerGoneLeavesTimedSilence) {
  if (!HavePulseaudio()) GTEST_SKIP() << "pulseaudio is not installed";
  for (const bool sounding : {true, false}) {
    SCOPED_TRACE(sounding ? "killed while a tone sounds" : "killed while idle");
    PrivateServer server;
    ASSERT_TRUE(server.Up()) << "the private server did not start";
    Env env;
    env.Set("PULSE_SERVER", "unix:" + server.Socket());
    env.Set("PULSE_COOKIE", server.Cookie());
    env.Set("ZELTRAN_AUDIO", "pulse");
    plat::SoundInit(plat::ReadHostConfig());
    ASSERT_EQ(SoundLine(plat::SoundStatus()), "");
    if (sounding) {
      plat::SpeakerOn(600);
      plat::Delay(150);
    }
    server.Kill();
    if (!sounding) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      EXPECT_EQ(SoundLine(plat::TakeSoundNotice()), kGone);
    }
    const auto t0 = Clock::now();
    plat::SpeakerOn(600);
    plat::Delay(200);
    plat::SpeakerOff();
    plat::Delay(100);
    EXPECT_GE(MsSince(t0), 300.0 - kAheadMs - 5);
    EXPECT_EQ(SoundLine(plat::SoundStatus()), kGone);
    if (sounding) {
      EXPECT_EQ(SoundLine(plat::TakeSoundNotice()), kGone);
    }
    EXPECT_EQ(SoundLine(plat::TakeSoundNotice()), "");  // told once
    plat::SoundShutdown();
  }
}

// Polls (without a wait on the timeline: the program sits at its prompt)
// until the sound output's status is `want`.
bool StatusBecomes(const std::string& want, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (SoundLine(plat::SoundStatus()) != want && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return SoundLine(plat::SoundStatus()) == want;
}

// The server killed in the middle of a transmission and started again on
// the same socket while the program is idle: the output comes back by
// itself, the user is told, and the next transmission is heard whole.  The
// same with PipeWire, whose PulseAudio service is killed and started again,
// and through ALSA's pulse plugin, an ALSA device that fails and comes back.
struct BackCase {
  const char* name;
  ServerKind kind;
  const char* mode;
  const char* gone;
  const char* back;
  const char* client;  // how the server names the stream's client
  bool exact;          // the tone is recorded whole (not through the plugin, which
                       // drops what it holds at an underrun on a loaded machine)
};

void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

class SoundServerBack : public ::testing::TestWithParam<BackCase> {};

TEST_P(SoundServerBack, IsHeardFromTheNextTransmission) {
  const BackCase& c = GetParam();
  if (c.kind == ServerKind::PulseAudio && !HavePulseaudio()) GTEST_SKIP() << "pulseaudio is not installed";
  if (c.kind == ServerKind::PipeWire && !HavePipeWire())
    GTEST_SKIP() << "pipewire, pipewire-pulse, wireplumber or dbus-daemon is not installed";
  PrivateServer server(c.kind);
  ASSERT_TRUE(server.Up()) << "the private server did not start";
  Env env;
  env.Set("PULSE_SERVER", "unix:" + server.Socket());
  env.Set("PULSE_COOKIE", server.Cookie());
  env.Set("ZELTRAN_AUDIO", c.mode);
  plat::SoundInit(plat::ReadHostConfig());
  ASSERT_EQ(SoundLine(plat::SoundStatus()), "");
  plat::SpeakerOn(600);
  plat::Delay(100);
  server.Kill();
  plat::Delay(100);
  plat::SpeakerOff();
  plat::Delay(100);
  EXPECT_TRUE(StatusBecomes(c.gone, 3000)) << SoundLine(plat::SoundStatus());
  EXPECT_EQ(SoundLine(plat::TakeSoundNotice()), c.gone);

  const std::string recording = server.Socket() + "-recording.wav";
  server.Start(recording);
  ASSERT_TRUE(server.Up()) << "the private server did not start again";
  EXPECT_TRUE(StatusBecomes("", 4000)) << SoundLine(plat::SoundStatus());
  EXPECT_EQ(SoundLine(plat::TakeSoundNotice()), c.back);

  plat::SpeakerOn(600);
  plat::Delay(150);
  const std::string inputs = SinkInputs();
  plat::Delay(150);
  plat::SpeakerOff();
  plat::Delay(100);
  EXPECT_EQ(SoundLine(plat::TakeSoundNotice()), "");  // nothing more to tell
  plat::SoundShutdown();
  EXPECT_NE(inputs.find(std::string("application.name = \"") + c.client), std::string::npos) << inputs;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server.StopRecorder();
  const wavtest::WavFile w = wavtest::ReadWav(recording);
  ASSERT_TRUE(w.ok) << w.error;
  const auto tones = wavtest::FindTones(w.samples);
  if (!c.exact) {
    double heard = 0;
    for (const auto& t : tones) heard += t.Length();
    EXPECT_GT(heard, 100 * 48) << tones.size() << " tones in " << w.samples.size() << " samples";
    return;
  }
  ASSERT_EQ(tones.size(), 1u) << "the recording holds " << w.samples.size() << " samples";
  // Whole: none of its start lost to the reconnection.  (Its exact length is
  // measured by the SoundPulse tests; on a loaded machine an underrun of the
  // recorder or the stream lengthens it by a few ms.)
  EXPECT_GE(tones[0].Length(), 300 * 48 - 48);
  EXPECT_LE(tones[0].Length(), 300 * 48 + 50 * 48);
}

constexpr const char* kAlsaGone =
    "ALSA device pulse has failed (ZELTRAN_AUDIO=alsa:pulse): Morse is timed but silent until it is back.";
constexpr const char* kAlsaBack = "ALSA device pulse is back (ZELTRAN_AUDIO=alsa:pulse): sound resumes.";

INSTANTIATE_TEST_SUITE_P(, SoundServerBack,
                         ::testing::Values(BackCase{"PulseAudio", ServerKind::PulseAudio, "pulse", kGone, kBack, "Zeltran", true},
                                           BackCase{"PipeWire", ServerKind::PipeWire, "pulse", kGone, kBack, "Zeltran", true},
                                           BackCase{"AlsaPlugin", ServerKind::PulseAudio, "alsa:pulse", kAlsaGone,
                                                    kAlsaBack, "ALSA plug-in", false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
