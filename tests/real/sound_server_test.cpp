// The sound server failing: never reachable, or gone in the middle of a
// transmission.  Either way Morse goes on timed but silent, the user is told
// once, and no wait is left hanging on a server that will never ask for more.
// The second case runs a PulseAudio server of its own (private socket and
// configuration, null sink) and kills it.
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

#include "platform/audio/tone_timeline.h"
#include "platform/host.h"
#include "platform/linux/sound_backend.h"
#include "platform/sound.h"

namespace {

// How early a wait may end: the timeline's run-ahead margin, in ms.
constexpr double kAheadMs = audio::TimelineParams{}.aheadSamples / double(audio::kSamplesPerMs);

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kSilent = "No sound device: Morse is timed but silent.";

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

// A headless PulseAudio server in a directory of its own.
class PrivateServer {
 public:
  PrivateServer() {
    std::string tmpl = (fs::temp_directory_path() / "zeltran-server-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    base_ = tmpl;
    fs::create_directories(base_ / "home/.config/pulse");
    fs::create_directories(base_ / "run");
    std::ofstream(base_ / "home/.config/pulse/daemon.conf")
        << "daemonize = no\nexit-idle-time = -1\ndefault-sample-rate = 48000\ndefault-sample-channels = 1\n"
           "enable-memfd = no\n";
    std::ofstream(base_ / "home/.config/pulse/client.conf") << "autospawn = no\nenable-memfd = no\n";
    const std::string socketArg = "module-native-protocol-unix socket=" + Socket() + " auth-anonymous=1";
    const std::string log = "file:" + (base_ / "pulse.log").string();
    pid_ = fork();
    if (pid_ == 0) {
      setenv("HOME", (base_ / "home").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (base_ / "home/.config").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (base_ / "run").c_str(), 1);
      setenv("PULSE_RUNTIME_PATH", (base_ / "run/pulse").c_str(), 1);
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
             "--disallow-exit=yes", ("--log-target=" + log).c_str(), "-L", socketArg.c_str(), "-L",
             "module-null-sink sink_name=zeltran rate=48000 channels=1", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && pid_ > 0 && !Connectable(Socket()); ++i) {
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
    recorder_ = fork();
    if (recorder_ == 0) {
      setenv("PULSE_SERVER", ("unix:" + Socket()).c_str(), 1);
      setenv("PULSE_COOKIE", Cookie().c_str(), 1);
      execlp("sh", "sh", "-c", "exec parec -d zeltran.monitor --latency-msec=5 >/dev/null 2>&1",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  ~PrivateServer() {
    Kill();
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }
  bool Up() const { return up_; }
  std::string Socket() const { return (base_ / "run/native").string(); }
  std::string Cookie() const { return (base_ / "cookie").string(); }
  void Kill() {
    if (recorder_ > 0) {
      kill(recorder_, SIGKILL);
      waitpid(recorder_, nullptr, 0);
      recorder_ = -1;
    }
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  fs::path base_;
  pid_t pid_ = -1;
  pid_t recorder_ = -1;
  bool up_ = false;
};

bool HavePulseaudio() { return std::system("command -v pulseaudio >/dev/null 2>&1") == 0; }

TEST(SoundServer, UnreachableServerGivesTimedSilence) {
  Env env;
  env.Set("PULSE_SERVER", "unix:" + (fs::temp_directory_path() / "zeltran-no-such-dir/native").string());
  env.Set("ZELTRAN_AUDIO", "pulse");
  plat::SoundInit();
  EXPECT_EQ(plat::SoundStatus(), kSilent);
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
    plat::SoundInit();
    EXPECT_EQ(plat::SoundStatus(), c.plays ? "" : kSilent);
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
// none of them hangs on a server that is not there, and the user is told.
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
    plat::SoundInit();
    ASSERT_EQ(plat::SoundStatus(), "");
    if (sounding) {
      plat::SpeakerOn(600);
      plat::Delay(150);
    }
    server.Kill();
    const auto t0 = Clock::now();
    plat::SpeakerOn(600);
    plat::Delay(200);
    plat::SpeakerOff();
    plat::Delay(100);
    EXPECT_GE(MsSince(t0), 300.0 - kAheadMs - 5);
    EXPECT_EQ(plat::SoundStatus(), kSilent);
    plat::SoundShutdown();
  }
}

}  // namespace
