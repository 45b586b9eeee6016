// SPDX-License-Identifier: GPL-3.0-or-later
// The real backend's printer: ZELTRAN_LPT1 names a file or a FIFO in a
// scratch folder (never this machine's own printer port).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/printer_backend.h"
#include "platform/printer.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Everything waiting in a non-blocking read end.
std::string Drain(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeltran-lpt-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    plat::PrinterClose();
    plat::PrinterClearError();
    ::unsetenv("ZELTRAN_LPT1");
    plat::SetPrinterDevice(plat::ReadHostConfig());
    if (reader_ >= 0) ::close(reader_);
    fs::remove_all(dir_);
  }
  void Use(const std::string& path) {
    ::setenv("ZELTRAN_LPT1", path.c_str(), 1);
    plat::SetPrinterDevice(plat::ReadHostConfig());
  }
  // The printer opened on a FIFO whose read end (reader_, non-blocking)
  // the test holds.
  void OpenOnFifo() {
    fs::path fifo = dir_ / "lpt1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    reader_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader_, 0);
    Use(fifo.string());
    ASSERT_TRUE(plat::PrinterOpen());
  }

  fs::path dir_;
  int reader_ = -1;
};

std::string EveryByte() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s + "\r\n\x1A\n\r";
}

TEST_F(PrinterTest, AFileTakesTheBytesUntranslatedAndIsAppendedTo) {
  fs::path file = dir_ / "lpt1.prn";
  Use(file.string());
  ASSERT_TRUE(plat::PrinterOpen());  // a missing file is created
  std::string bytes = EveryByte();
  EXPECT_TRUE(plat::PrinterWrite(bytes.data(), bytes.size()));
  EXPECT_FALSE(plat::PrinterClearError());
  plat::PrinterClose();
  EXPECT_EQ(ReadAll(file), bytes);

  ASSERT_TRUE(plat::PrinterOpen());  // an existing file is written at its end
  EXPECT_TRUE(plat::PrinterWrite("next", 4));
  plat::PrinterClose();
  EXPECT_EQ(ReadAll(file), bytes + "next");
  EXPECT_FALSE(plat::PrinterWrite("x", 1)) << "closed";
  EXPECT_TRUE(plat::PrinterClearError());
}

TEST_F(PrinterTest, AFullFifoFailsAtOnceAndTheErrorStateHoldsUntilCleared) {
  ASSERT_NO_FATAL_FAILURE(OpenOnFifo());

  EXPECT_TRUE(plat::PrinterWrite("\xDB\xB0 row\r\n", 8));
  EXPECT_EQ(Drain(reader_), "\xDB\xB0 row\r\n");

  // Nobody reads: the pipe fills and a write fails instead of waiting.
  std::vector<char> block(4096, 'p');
  int writes = 0;
  while (plat::PrinterWrite(block.data(), block.size()) && writes < 4096) ++writes;
  EXPECT_LT(writes, 4096) << "the full pipe was never reported";
  std::string taken = Drain(reader_);
  EXPECT_GE(taken.size(), static_cast<std::size_t>(writes) * block.size());

  // The pipe has room again, but the error state holds: nothing goes out.
  EXPECT_FALSE(plat::PrinterWrite("lost", 4));
  EXPECT_EQ(Drain(reader_), "");
  EXPECT_TRUE(plat::PrinterClearError());
  EXPECT_FALSE(plat::PrinterClearError());
  EXPECT_TRUE(plat::PrinterWrite("again", 5));
  EXPECT_EQ(Drain(reader_), "again");
}

TEST_F(PrinterTest, AReaderThatGoesAwayIsAFailedWriteNotTheEndOfTheProgram) {
  ASSERT_NO_FATAL_FAILURE(OpenOnFifo());
  ::close(reader_);
  reader_ = -1;
  // SIGPIPE keeps its default action here, which would end this process.
  EXPECT_FALSE(plat::PrinterWrite("x", 1));
  EXPECT_TRUE(plat::PrinterClearError());
}

TEST_F(PrinterTest, NoPrinterMeansEveryWriteFails) {
  fs::path fifo = dir_ / "noreader";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {fifo.string(), "a FIFO nobody reads"},
      {(dir_ / "missing" / "lpt1").string(), "a folder that does not exist"},
      {dir_.string(), "a folder"},
      {"none", "switched off"},
      {"/dev/zeltran-test-no-such-printer", "a device node that is not there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.path.rfind("/dev/", 0) == 0 && fs::exists(c.path)) continue;
    Use(c.path);
    EXPECT_FALSE(plat::PrinterOpen());
    EXPECT_FALSE(plat::PrinterWrite("abc", 3));
    EXPECT_TRUE(plat::PrinterClearError());
    if (c.path.rfind("/dev/", 0) == 0) {
      EXPECT_FALSE(fs::exists(c.path)) << "never created under /dev";
    }
  }
}

}  // namespace
