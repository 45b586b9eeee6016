// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the program on the simulated PC in a scratch working folder with a
// catalogue whose message n reads "<n>", so every text on the screen shows
// which message it is.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <string>

#include "app/command_loop.h"
#include "platform/sim/sim.h"

inline std::string TaggedCatalogue() {
  std::string s = "# test catalogue\r\n";
  for (int i = 1; i <= 70; ++i) s += "<" + std::to_string(i) + ">\r\n";
  return s;
}

inline void WriteFileBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

inline std::string ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/zeltran-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::current_path(dir_);
    plat::sim::Reset();
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::filesystem::path old_;
};

class ProgramTest : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    WriteFileBytes(dir_ / "ZELTRAN.ZLT", TaggedCatalogue());
  }

  // Runs the program with the input scripted so far; returns its exit code,
  // from a normal end or from Terminate.  A program left waiting for input
  // that never comes fails the test.
  int Run(std::initializer_list<const char*> args = {}) {
    std::vector<const char*> argv(args);
    try {
      return RunProgram(static_cast<int>(argv.size()), argv.data());
    } catch (const plat::sim::Exit& e) {
      return e.code;
    } catch (const plat::sim::Stalled& s) {
      ADD_FAILURE() << "the program waits for input that never comes, or spins, at " << s.atUs / 1000 << " ms";
      return -1;
    }
  }

  // Each step runs when the program next waits with nothing scripted (at
  // the logo, at a prompt, in a line input) and scripts what comes next.
  void Steps(std::vector<std::function<void()>> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    plat::sim::OnIdle([this] {
      if (next_ >= steps_.size()) return false;
      steps_[next_++]();
      return true;
    });
  }
  std::size_t StepsDone() const { return next_; }

  static std::string Row(int row) { return plat::sim::ScreenRow(row); }
  // Text of a screen row between two columns (from 1), inclusive.
  static std::string Cols(int row, int from, int to) {
    return Row(row).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
  }

 private:
  std::vector<std::function<void()>> steps_;
  std::size_t next_ = 0;
};
