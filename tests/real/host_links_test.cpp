// SPDX-License-Identifier: GPL-3.0-or-later
// The real backend's links for logging programs, in this process: the
// pseudo-terminal (with its symbolic link) and the keyer server's socket
// come up as the variables say, or say why not; bytes and datagrams go
// both ways; and closing them leaves nothing behind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/host_config.h"
#include "platform/host_links.h"
#include "platform/linux/host_links_backend.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class HostLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeltran-links-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    plat::HostLinksStop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static plat::HostConfig Config(std::optional<std::string> winkeyer, std::optional<std::string> server) {
    plat::HostConfig c;
    c.winkeyer = std::move(winkeyer);
    c.keyerServer = std::move(server);
    return c;
  }
  fs::path dir_;
};

// The symbolic link names the pseudo-terminal while it is open and is gone
// after; what is written on it comes to the program, and back.
TEST_F(HostLinks, ThePseudoTerminalAndItsLinkCarryBytesBothWays) {
  const fs::path link = dir_ / "winkeyer";
  plat::HostLinksStart(Config("pty:" + link.string(), std::nullopt));
  const plat::HostLinkStatus s = plat::HostLinks();
  ASSERT_EQ(s.winkeyerError, "");
  EXPECT_EQ(s.winkeyerPath.rfind(link.string() + " (/dev/pts/", 0), 0u) << s.winkeyerPath;
  ASSERT_TRUE(fs::is_symlink(link));
  int host = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(host, 0);
  // The line is raw before the logging program sets it: no echo of the
  // keyer's answers back to it, no line editing of its bytes.
  termios t{};
  ASSERT_EQ(::tcgetattr(host, &t), 0);
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
  ASSERT_EQ(::write(host, "\x00\x02" "AB\x7f\n", 6), 6);
  pollfd fds[2];
  std::string got;
  for (auto end = std::chrono::steady_clock::now() + 2s; got.size() < 6 && std::chrono::steady_clock::now() < end;) {
    const int n = plat::HostLinkPollFds(fds, 2);
    ASSERT_EQ(n, 1);
    ::poll(fds, 1, 100);
    plat::GatherHostLinks();
    got += plat::TakeWinkeyerBytes(100);
  }
  EXPECT_EQ(got, std::string("\x00\x02" "AB\x7f\n", 6));
  plat::WriteWinkeyer("\x17\xC0");
  char buf[8];
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(::read(host, buf, sizeof buf), 2);
  ::close(host);
  plat::HostLinksStop();
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// A link path that is a file of the user's is left alone.
TEST_F(HostLinks, AFileWhereTheLinkWouldGoIsLeftAlone) {
  const fs::path file = dir_ / "notes.txt";
  std::ofstream(file) << "mine";
  plat::HostLinksStart(Config("pty:" + file.string(), std::nullopt));
  const plat::HostLinkStatus s = plat::HostLinks();
  EXPECT_EQ(s.winkeyerPath, "");
  EXPECT_NE(s.winkeyerError.find("notes.txt"), std::string::npos) << s.winkeyerError;
  plat::HostLinksStop();
  std::ifstream in(file);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "mine");
}

// The server answers whoever sent the request it took; a port taken
// already, and a value not understood, are told.
TEST_F(HostLinks, TheServerAnswersTheSenderAndSaysWhyItCannotListen) {
  int client = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(client, reinterpret_cast<sockaddr*>(&a), &len);
  const int taken = ntohs(a.sin_port);
  // The client's own port is taken: the server cannot have it.
  plat::HostLinksStart(Config(std::nullopt, std::to_string(taken)));
  EXPECT_EQ(plat::HostLinks().serverAddress, "");
  EXPECT_NE(plat::HostLinks().serverError, "");
  plat::HostLinksStop();
  plat::HostLinksStart(Config("tty", "localhost:6789"));
  EXPECT_TRUE(plat::HostLinks().winkeyerBad);
  EXPECT_TRUE(plat::HostLinks().serverBad);
  plat::HostLinksStop();

  int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in p{};
  p.sin_family = AF_INET;
  p.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&p), sizeof p);
  len = sizeof p;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&p), &len);
  ::close(probe);
  plat::HostLinksStart(Config(std::nullopt, std::to_string(ntohs(p.sin_port))));
  ASSERT_EQ(plat::HostLinks().serverAddress, "127.0.0.1:" + std::to_string(ntohs(p.sin_port)));
  ASSERT_EQ(::sendto(client, "\x1bh1", 3, 0, reinterpret_cast<sockaddr*>(&p), sizeof p), 3);
  std::optional<std::string> request;
  for (auto end = std::chrono::steady_clock::now() + 2s; !request && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(2ms))
    request = plat::TakeServerRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, "\x1bh1");
  plat::ReplyToServerRequest("h1\r\n");
  char buf[16];
  pollfd w{client, POLLIN, 0};
  ASSERT_GT(::poll(&w, 1, 2000), 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(::recv(client, buf, sizeof buf, 0))), "h1\r\n");
  ::close(client);
}

}  // namespace
