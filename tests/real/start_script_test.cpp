// SPDX-License-Identifier: GPL-3.0-or-later
// The installed start script, zeltran-start: where it makes the working
// folder, and what it refuses.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = ZELTRAN_SOURCE_DIR;

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteScript(const fs::path& p, const std::string& text) {
  std::ofstream(p) << "#!/bin/sh\n" << text;
  fs::permissions(p, fs::perms::owner_all);
}

class StartScript : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeltran-start-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "bin");
    // The program stands in as a script that tells where it was started.
    WriteScript(dir_ / "zeltran", "pwd > " + (dir_ / "started-in").string() + "\n");
    // mkdir records what it is asked to make, and makes it only inside the
    // test's folder: a faulty script must not make folders anywhere else.
    WriteScript(dir_ / "bin" / "mkdir",
                "echo \"$*\" >> " + (dir_ / "mkdir-calls").string() + "\n" +
                "for a; do case $a in -*) ;; " + dir_.string() + "/*) ;; *) exit 1;; esac; done\n" +
                "exec /bin/mkdir \"$@\"\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the script with exactly this environment (PATH and the program's
  // and catalogue's places added); its exit code.
  int Run(std::vector<std::string> env) {
    env.push_back("PATH=" + (dir_ / "bin").string() + ":/usr/bin:/bin");
    env.push_back("ZELTRAN_BIN=" + (dir_ / "zeltran").string());
    env.push_back("ZELTRAN_SHARE=" + (kSource / "data").string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string script = (kSource / "scripts" / "zeltran-start").string();
    std::string errPath = (dir_ / "stderr").string();
    pid_t pid = ::fork();
    if (pid == 0) {
      int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      char* argv[] = {const_cast<char*>("/bin/sh"), script.data(), nullptr};
      ::execve("/bin/sh", argv, envp.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_F(StartScript, WithoutAHomeItRefusesAndMakesNothing) {
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{}, {"HOME="}, {"HOME=", "XDG_DATA_HOME="}, {"HOME=", "ZELTRAN_HOME="}}) {
    std::string what = env.empty() ? "HOME unset" : env.back();
    fs::remove(dir_ / "mkdir-calls");
    EXPECT_EQ(Run(env), 1) << what;
    EXPECT_NE(ReadAll(dir_ / "stderr").find("HOME"), std::string::npos) << what << ": " << ReadAll(dir_ / "stderr");
    EXPECT_FALSE(fs::exists(dir_ / "mkdir-calls")) << what << ": " << ReadAll(dir_ / "mkdir-calls");
    EXPECT_FALSE(fs::exists(dir_ / "started-in")) << what;
  }
}

TEST_F(StartScript, MakesTheWorkingFolderWhereItIsToldAndStartsThere) {
  struct Case {
    std::vector<std::string> env;
    fs::path folder;
  };
  const Case cases[] = {
      {{"HOME=" + dir_.string()}, dir_ / ".local" / "share" / "zeltran"},
      {{"HOME=", "XDG_DATA_HOME=" + (dir_ / "data").string()}, dir_ / "data" / "zeltran"},
      {{"HOME=", "ZELTRAN_HOME=" + (dir_ / "own").string()}, dir_ / "own"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "started-in");
    EXPECT_EQ(Run(c.env), 0) << c.folder << ": " << ReadAll(dir_ / "stderr");
    EXPECT_EQ(ReadAll(dir_ / "started-in"), c.folder.string() + "\n");
    EXPECT_TRUE(fs::is_directory(c.folder / "GROUPS")) << c.folder;
    EXPECT_EQ(ReadAll(c.folder / "ZELTRAN.ZLT"), ReadAll(kSource / "data" / "ZELTRAN.ZLT")) << c.folder;
  }
}

// The exit codes the program can end with: each one is in the manual's
// EXIT STATUS section.
TEST(ManualPage, ListsEveryExitCode) {
  std::string page = ReadAll(kSource / "data" / "zeltran.1");
  std::size_t from = page.find(".SH EXIT STATUS");
  ASSERT_NE(from, std::string::npos);
  std::size_t to = page.find(".SH ", from + 1);
  std::string section = page.substr(from, to - from);
  const char* codes[] = {
      "0",                // F10, Alt-X, --help, --version
      "1",                // usage, not a terminal
      "2", "13", "21",    // the catalogue missing, unreadable, a folder
      "3", "4", "5",      // --check: not a text, not added to the history, no copy
      "22",               // the catalogue not a regular file
      "100",              // the catalogue incomplete
      "129", "131", "143",  // SIGHUP (the terminal hung up), SIGQUIT, SIGTERM
      "255",              // Ctrl-C
  };
  for (const char* code : codes)
    EXPECT_NE(section.find(std::string(".B ") + code + "\n"), std::string::npos) << code << "\n" << section;
}

}  // namespace
