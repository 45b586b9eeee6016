// SPDX-License-Identifier: GPL-3.0-or-later
// The pseudo-terminal and the UDP socket of the links a logging program keys
// through.  Both are read without blocking into inboxes of their own, at
// every wait for input and whenever the program asks for what came.
#include "platform/linux/host_links_backend.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "platform/host_links.h"

namespace plat {
namespace {

// A logging program that ignores the keyer's XOFF is cut off here; bytes
// beyond stay in the pseudo-terminal until the program has taken these.
constexpr std::size_t kWinkeyerInboxMax = 4096;
// Requests not taken yet; beyond these the socket's own buffer holds them.
constexpr std::size_t kServerInboxMax = 64;

// The links' whole state, one instance for the process. A descriptor of -1 means that link is not
// open, and the functions below test for it before each use. requests and peers grow and shrink
// together, so peers[i] is the sender of requests[i].
struct HostLinkState {
  HostLinkStatus status;
  int master = -1;
  int slave = -1;  // held open so that the master never reads end-of-file
  std::string link;
  std::string winkeyerInbox;
  int socket = -1;
  std::deque<std::string> requests;
  sockaddr_in lastPeer{};
  bool havePeer = false;
  std::deque<sockaddr_in> peers;
};

HostLinkState& Links() {
  static HostLinkState s;
  return s;
}

std::string Reason(int err) { return std::strerror(err); }

// Nothing is stored in master, slave or link until the step that makes it has succeeded; each
// failure closes what was opened, leaves the reason in winkeyerError and lets the program run on
// without the link.
void OpenWinkeyer(HostLinkState& s, const WinkeyerChoice& choice) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    // Taken before close(), which may change errno.
    s.status.winkeyerError = Reason(errno);
    if (master >= 0) ::close(master);
    return;
  }
  const char* name = ::ptsname(master);
  int slave = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) {
    s.status.winkeyerError = Reason(errno);
    ::close(master);
    return;
  }
  // Raw until the logging program sets its own mode: a line discipline that
  // echoed would hand the keyer's own answers back to it as commands.
  termios t{};
  if (::tcgetattr(slave, &t) == 0) {
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B1200);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  if (!choice.link.empty()) {
    struct stat st{};
    // lstat looks at the link itself, so a symbolic link left behind is replaced even when its
    // target is gone. Anything else at that path, such as a file or directory, is kept and
    // reported as EEXIST.
    if (::lstat(choice.link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        s.status.winkeyerError = choice.link + ": " + Reason(EEXIST);
        ::close(slave);
        ::close(master);
        return;
      }
      ::unlink(choice.link.c_str());
    }
    if (::symlink(name, choice.link.c_str()) != 0) {
      s.status.winkeyerError = choice.link + ": " + Reason(errno);
      ::close(slave);
      ::close(master);
      return;
    }
    // Set only once the symbolic link exists, because HostLinksStop unlinks whatever is named
    // here.
    s.link = choice.link;
  }
  s.master = master;
  s.slave = slave;
  // With a link this reads like "/tmp/key (/dev/pts/5)", without one just "/dev/pts/5".
  s.status.winkeyerPath = s.link.empty() ? std::string(name) : s.link + " (" + name + ")";
}

void OpenServer(HostLinkState& s, const ServerChoice& choice) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    s.status.serverError = Reason(errno);
    return;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The choice holds address and port in host byte order; the socket wants network order.
  a.sin_addr.s_addr = htonl(choice.address);
  a.sin_port = htons(choice.port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    s.status.serverError = Reason(errno);
    ::close(fd);
    return;
  }
  // Stored only after bind succeeded, so a failed server leaves -1 and is skipped everywhere.
  s.socket = fd;
  s.status.serverAddress = ServerAddressText(choice);
}

bool ReadWinkeyer(HostLinkState& s) {
  bool got = false;
  while (s.master >= 0 && s.winkeyerInbox.size() < kWinkeyerInboxMax) {
    char buf[512];
    // Never reads past the limit: with 3900 bytes in the inbox, at most 196 are asked for, not
    // 512.
    std::size_t room = std::min(sizeof buf, kWinkeyerInboxMax - s.winkeyerInbox.size());
    ssize_t n = ::read(s.master, buf, room);
    if (n <= 0) break;  // EAGAIN: nothing more now
    s.winkeyerInbox.append(buf, static_cast<std::size_t>(n));
    got = true;
  }
  return got;
}

// Each datagram becomes one request, cut to 1024 bytes if longer. An empty datagram (n == 0)
// counts as a request too; only an error, usually EAGAIN, ends the loop.
bool ReadServer(HostLinkState& s) {
  bool got = false;
  while (s.socket >= 0 && s.requests.size() < kServerInboxMax) {
    char buf[1024];
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    ssize_t n = ::recvfrom(s.socket, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
    if (n < 0) break;
    s.requests.emplace_back(buf, static_cast<std::size_t>(n));
    s.peers.push_back(peer);
    got = true;
  }
  return got;
}

}  // namespace

void HostLinksStart(const HostConfig& config) {
  HostLinkState& s = Links();
  // Makes a second start safe for descriptors and the symbolic link; the status is reset
  // separately, since stopping leaves it alone.
  HostLinksStop();
  s.status = HostLinkStatus{};
  s.status.winkeyerValue = config.winkeyer.value_or("");
  s.status.serverValue = config.keyerServer.value_or("");
  std::optional<WinkeyerChoice> wk = ParseWinkeyerChoice(config.winkeyer);
  // No value means the setting could not be parsed; a parsed choice with wanted false opens
  // nothing and is no error.
  if (!wk) s.status.winkeyerBad = true;
  else if (wk->wanted) OpenWinkeyer(s, *wk);
  std::optional<ServerChoice> server = ParseServerChoice(config.keyerServer);
  if (!server) s.status.serverBad = true;
  else if (server->wanted) OpenServer(s, *server);
}

void HostLinksStop() {
  HostLinkState& s = Links();
  if (s.master >= 0) ::close(s.master);
  if (s.slave >= 0) ::close(s.slave);
  if (!s.link.empty()) ::unlink(s.link.c_str());
  if (s.socket >= 0) ::close(s.socket);
  // Back to -1 so that a further stop closes nothing twice.
  s.master = s.slave = s.socket = -1;
  s.link.clear();
  s.winkeyerInbox.clear();
  s.requests.clear();
  s.peers.clear();
  s.havePeer = false;
}

int HostLinkPollFds(pollfd* fds, int room) {
  HostLinkState& s = Links();
  int n = 0;
  if (n < room && s.master >= 0 && s.winkeyerInbox.size() < kWinkeyerInboxMax) fds[n++] = {s.master, POLLIN, 0};
  if (n < room && s.socket >= 0 && s.requests.size() < kServerInboxMax) fds[n++] = {s.socket, POLLIN, 0};
  return n;
}

bool GatherHostLinks() {
  HostLinkState& s = Links();
  bool got = ReadWinkeyer(s);
  // ReadServer stands first: after "got ||" it would be skipped whenever the pseudo-terminal had
  // brought bytes.
  got = ReadServer(s) || got;
  return got;
}

HostLinkStatus HostLinks() { return Links().status; }

bool HostTrafficWaiting() {
  HostLinkState& s = Links();
  GatherHostLinks();
  return !s.winkeyerInbox.empty() || !s.requests.empty();
}

std::string TakeWinkeyerBytes(std::size_t max) {
  HostLinkState& s = Links();
  ReadWinkeyer(s);
  // Takes at most max bytes and leaves the rest in order: of 10 bytes with max 4, 6 remain. An
  // empty inbox gives an empty string.
  std::string out = s.winkeyerInbox.substr(0, max);
  s.winkeyerInbox.erase(0, out.size());
  return out;
}

void WriteWinkeyer(std::string_view bytes) {
  HostLinkState& s = Links();
  while (s.master >= 0 && !bytes.empty()) {
    ssize_t n = ::write(s.master, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody reads: dropped
    // A short write goes on with the remainder: if 6 of 10 bytes were accepted, the next turn
    // offers the last 4.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::optional<std::string> TakeServerRequest() {
  HostLinkState& s = Links();
  ReadServer(s);
  if (s.requests.empty()) return std::nullopt;
  std::string r = std::move(s.requests.front());
  s.requests.pop_front();
  // Remembered for ReplyToServerRequest, and popped along with the request to keep both queues in
  // step.
  s.lastPeer = s.peers.front();
  s.peers.pop_front();
  s.havePeer = true;
  return r;
}

// Answers the sender of the request taken last, so a reply must be sent before the next request is
// taken. Before the first request, or without a socket, it does nothing.
void ReplyToServerRequest(std::string_view text) {
  HostLinkState& s = Links();
  if (s.socket < 0 || !s.havePeer) return;
  ::sendto(s.socket, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&s.lastPeer), sizeof s.lastPeer);
}

}  // namespace plat
