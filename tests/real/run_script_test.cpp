// SPDX-License-Identifier: GPL-3.0-or-later
// scripts/run.sh, the one command that builds and starts the program from a
// clone: what the configuration and the build say reaches the terminal, and
// the program starts only after a build that succeeded.  The script runs in
// a copy of the scripts folder, with cmake, ninja, setup.sh and
// zeltran-start as stand-ins that say what they were asked.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = ZELTRAN_SOURCE_DIR;

// A file that cannot be opened reads as an empty string, and the test relies on that: a missing
// ninja-calls compares equal to "".
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteScript(const fs::path& p, const std::string& text) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement;
  // Linux refuses to execute a file that is still open for writing.
  std::ofstream(p) << "#!/bin/sh\n" << text;
  fs::permissions(p, fs::perms::owner_all);
}

// One row of the test. The entries of shown and hidden are searched for as substrings of the
// combined output, so a part of a line is enough.
struct RunCase {
  const char* name;
  const char* cmake;        // what the stand-in cmake prints, and its exit status
  int cmakeStatus;
  const char* ninjaPlan;    // what "ninja -n" prints
  const char* ninja;        // what the build prints, and its exit status
  int ninjaStatus;
  std::vector<std::string> shown;   // lines the user must see
  std::vector<std::string> hidden;  // lines kept off the terminal
  bool starts;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const char* const kPlanned = "[1/2] Building CXX object CMakeFiles/zt_app.dir/app/command_loop.cpp.o\n";
const char* const kConfigured = "-- Sound outputs built: pulse alsa wav none\n-- Configuring done\n";

// Each failing row fails in one place. The configuration error keeps a pending plan and a ninja
// status of 0, so nothing but cmake's status 1 can hold the start back.
const RunCase kRunCases[] = {
    {"CompileErrorIsShownAndNothingStarts", kConfigured, 0, kPlanned,
     "[1/2] Building CXX object CMakeFiles/zt_app.dir/app/command_loop.cpp.o\n"
     "FAILED: CMakeFiles/zt_app.dir/app/command_loop.cpp.o\n"
     "app/command_loop.cpp:12:3: error: expected ';' before '}' token\n"
     "ninja: build stopped: subcommand failed.\n",
     1,
     {"app/command_loop.cpp:12:3: error: expected ';' before '}' token", "FAILED: CMakeFiles/zt_app.dir",
      "the build failed"},
     {},
     false},
    {"ConfigurationErrorIsShownAndNothingStarts",
     "CMake Error at CMakeLists.txt:61 (message):\n  Sound outputs asked for but their libraries are missing\n", 1,
     kPlanned, "", 0, {"CMake Error at CMakeLists.txt:61", "their libraries are missing", "the configuration failed"},
     {}, false},
    {"ProgressIsShownThenTheProgramStarts", kConfigured, 0, kPlanned,
     "[1/2] Building CXX object CMakeFiles/zt_app.dir/app/command_loop.cpp.o\n"
     "[2/2] Linking CXX executable zeltran\n",
     0, {"[2/2] Linking CXX executable zeltran"}, {"-- Configuring done"}, true},
    {"ConfigurationWarningIsShown",
     "-- Sound outputs built: wav none\nCMake Warning at CMakeLists.txt:66 (message):\n"
     "  Building without the sound outputs pulse\n\n-- Configuring done\n",
     0, "ninja: no work to do.\n", "", 0, {"Building without the sound outputs pulse"}, {"-- Configuring done"},
     true},
    {"UpToDateBuildStartsQuietly", kConfigured, 0, "ninja: no work to do.\n", "", 0, {},
     {"-- Configuring done", "no work to do"}, true},
};

class RunScript : public ::testing::TestWithParam<RunCase> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeltran-run-XXXXXX";
    // mkdtemp writes the unique name over the X's in place, which is why tmpl is a writable array
    // and not a pointer to a literal.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "top" / "scripts");
    fs::create_directory(dir_ / "top" / "build-release");  // as cmake makes it
    fs::create_directory(dir_ / "bin");
    fs::copy_file(kSource / "scripts" / "run.sh", dir_ / "top" / "scripts" / "run.sh");
    WriteScript(dir_ / "top" / "scripts" / "setup.sh", "exit 0\n");
    // The file "started" is the evidence that the program was launched, and its content is the
    // argument list it was given.
    WriteScript(dir_ / "top" / "scripts" / "zeltran-start", "echo \"$*\" > " + P("started") + "\n");
    const RunCase& c = GetParam();
    // The texts go through files and cat instead of into the scripts themselves, so the shell
    // never interprets the quotes, semicolons and parentheses in them.
    WriteFile("cmake.out", c.cmake);
    WriteFile("plan.out", c.ninjaPlan);
    WriteFile("ninja.out", c.ninja);
    WriteScript(dir_ / "bin" / "cmake",
                "cat " + P("cmake.out") + "\nexit " + std::to_string(c.cmakeStatus) + "\n");
    // Each call appends its arguments, so the log shows how often ninja ran and for what. The dry
    // run exits with 0 even in the compile error row, so ninjaStatus takes effect in the real
    // build alone.
    WriteScript(dir_ / "bin" / "ninja",
                "echo \"$*\" >> " + P("ninja-calls") + "\n" +
                "if [ \"$1\" = -n ]; then cat " + P("plan.out") + "; exit 0; fi\n" +
                "cat " + P("ninja.out") + "\nexit " + std::to_string(c.ninjaStatus) + "\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string P(const char* name) const { return (dir_ / name).string(); }
  void WriteFile(const char* name, const char* text) const { std::ofstream(dir_ / name) << text; }

  // Runs run.sh with these arguments; its exit code, with everything it
  // printed (both streams) in output_.
  int Run(const std::vector<std::string>& args) {
    std::string path = "PATH=" + (dir_ / "bin").string() + ":/usr/bin:/bin";
    std::string home = "HOME=" + dir_.string();
    char* envp[] = {path.data(), home.data(), nullptr};
    std::string script = (dir_ / "top" / "scripts" / "run.sh").string();
    std::vector<std::string> words = {script};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings held by words, so words must not change between here and
    // the execve.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string outPath = P("output");
    pid_t pid = ::fork();
    if (pid == 0) {
      // Both streams are duplicates of one descriptor and share its file offset, so they append to
      // each other in the order written instead of overwriting.
      int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(script.c_str(), argv.data(), envp);
      ::_exit(127);
    }
    // The output is read after the child has ended. A script that could not be executed gives 127
    // and one killed by a signal gives -1, so neither passes for success.
    int status = 0;
    ::waitpid(pid, &status, 0);
    output_ = ReadAll(outPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
  std::string output_;
};

TEST_P(RunScript, ShowsWhatTheBuildSaysAndStartsOnlyAfterABuild) {
  const RunCase& c = GetParam();
  int code = Run({"/1"});
  if (c.starts) {
    EXPECT_EQ(code, 0) << output_;
    EXPECT_EQ(ReadAll(dir_ / "started"), "/1\n") << output_;
  } else {
    EXPECT_NE(code, 0) << output_;
    EXPECT_FALSE(fs::exists(dir_ / "started")) << "started after a failed build:\n" << output_;
  }
  for (const std::string& line : c.shown) EXPECT_NE(output_.find(line), std::string::npos) << line << "\n" << output_;
  for (const std::string& line : c.hidden) EXPECT_EQ(output_.find(line), std::string::npos) << line << "\n" << output_;
  std::string calls = ReadAll(dir_ / "ninja-calls");
  if (c.cmakeStatus != 0) {
    EXPECT_EQ(calls, "") << "built after a failed configuration";
  } else if (std::string(c.ninjaPlan).find("no work to do") != std::string::npos) {
    // Exactly one line means the dry run was the sole call; a real build would have appended a
    // second.
    EXPECT_EQ(calls, "-n zeltran\n") << "built with nothing to do";
  }
}

INSTANTIATE_TEST_SUITE_P(, RunScript, ::testing::ValuesIn(kRunCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
