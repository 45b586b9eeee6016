// SPDX-License-Identifier: GPL-3.0-or-later
// The sending coach in the real binary: a hand key on the joystick device
// (a FIFO standing in for it) keys the text asked, the screen shows what
// was read with the figures, and the edges kept grade the same from the
// command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

// Keys TEST in timed button events, then judges the same sending twice: from the screen and from
// the saved edges. Button writes one js_event for each press or release, leaving its time field
// zero, so the rhythm lies only in the sleeps between calls. The test body starts the program on
// the FIFO, keys, keeps a copy of the result screen and saves the edges. After the program has
// exited, RunCoach grades that file in a second process, so the file must be saved first and the
// work directory removed last.
void Button(int fd, bool closed) {
  js_event e{};
  e.type = JS_EVENT_BUTTON;
  e.number = 0;
  e.value = closed ? 1 : 0;
  ASSERT_EQ(::write(fd, &e, sizeof e), static_cast<ssize_t>(sizeof e));
}

// Stderr is merged into the returned text, and the exit status is dropped. If popen fails the
// result is empty, which the caller's searches then report. The arguments stand in single quotes,
// so they must not contain one.
std::string RunCoach(const fs::path& work, const std::string& file, const std::string& expect) {
  const std::string cmd = "cd '" + work.string() + "' && '" + ZELTRAN_BINARY + "' --coach '" + file +
                          "' --expect '" + expect + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

TEST(CoachE2E, AHandKeyOnTheGamePortIsReadAndGraded) {
  std::string tmpl = "/tmp/zeltran-e2e-coach-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  fs::path work = tmpl;
  fs::copy_file(fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT", work / "ZELTRAN.ZLT");
  const fs::path js = work / "js0";
  ASSERT_EQ(::mkfifo(js.c_str(), 0600), 0);
  // Opening for both reading and writing succeeds on Linux before the program has the FIFO open;
  // write-only with O_NONBLOCK would fail with ENXIO. The descriptor stays open past the session,
  // so the reader meets no end of file.
  int fd = ::open(js.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::string result;
  {
    SessionOptions o;
    o.env = {{"ZELTRAN_AUDIO", "none"}, {"ZELTRAN_GAMEPORT", js.string()}};
    TmuxSession s(work, o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitForText("\xe2\x96\x91"));
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText(" cpm")) << s.Last().Dump();
    s.SendKeys({"M-g"});
    ASSERT_TRUE(s.WaitForText("Sending coach")) << s.Last().Dump();
    s.SendText("test\r");
    ASSERT_TRUE(s.WaitForText("Key this:")) << s.Last().Dump();
    std::this_thread::sleep_for(300ms);
    // TEST at 80 ms a dot: - . ... -
    const int dot = 80;
    const char* elements[] = {"-", ".", "...", "-"};
    for (const char* el : elements) {
      for (const char* p = el; *p; ++p) {
        Button(fd, true);
        std::this_thread::sleep_for(std::chrono::milliseconds((*p == '-' ? 3 : 1) * dot));
        Button(fd, false);
        // p[1] is the terminating null at a letter's last element, so the gap there is 240 ms
        // instead of 80.
        std::this_thread::sleep_for(std::chrono::milliseconds((p[1] ? 1 : 3) * dot));
      }
    }
    std::this_thread::sleep_for(200ms);
    s.SendText("\r");
    ASSERT_TRUE(s.WaitForText("dash/dot ratio")) << s.Last().Dump();
    // Copied now because the prompts that follow change the screen.
    result = s.Last().Dump();
    s.SendText("s");
    ASSERT_TRUE(s.WaitForText("File for the edges")) << s.Last().Dump();
    s.SendText("test.edg\r");
    ASSERT_TRUE(s.WaitForText("Edges kept in test.edg.")) << s.Last().Dump();
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText(" cpm")) << s.Last().Dump();
    s.SendKeys({"F10"});
    ASSERT_EQ(s.WaitExit(60s), 0) << s.Last().Dump();
  }
  ::close(fd);
  EXPECT_NE(result.find("asked  TEST"), std::string::npos) << result;
  EXPECT_NE(result.find("read   TEST"), std::string::npos) << result;
  // The machine's scheduling moves each edge by a millisecond or two.
  const std::size_t at = result.find("dash/dot ratio ");
  ASSERT_NE(at, std::string::npos);
  // 15 is the length of the label; atof stops after the number and gives 0 if there is none, which
  // fails the lower bound.
  const double ratio = std::atof(result.c_str() + at + 15);
  // Keyed as 240 ms against 80 ms, so 3 with a tenth either way.
  EXPECT_GT(ratio, 2.7) << result;
  EXPECT_LT(ratio, 3.3) << result;
  const std::size_t sp = result.find("speed ");
  ASSERT_NE(sp, std::string::npos);
  const double wpm = std::atof(result.c_str() + sp + 6);  // 1200 / 80 ms: 15
  EXPECT_GT(wpm, 13.5) << result;
  EXPECT_LT(wpm, 16.5) << result;
  // The edges kept read the same from the command line.
  const std::string cli = RunCoach(work, "test.edg", "TEST");
  EXPECT_NE(cli.find("read   TEST\n"), std::string::npos) << cli;
  EXPECT_NE(cli.find("dash/dot ratio "), std::string::npos) << cli;
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
