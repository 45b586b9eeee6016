// SPDX-License-Identifier: GPL-3.0-or-later
// A file the program replaces (settings, group files, the learning options)
// is on the disk once the save has said so: the new file is flushed, then
// renamed over the old one, then its folder is flushed, so that a crash
// right after the save cannot bring the old file (or none) back on a file
// system that keeps the rename only in memory until then.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "tests/real/folder_syncs.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Put(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

struct Save {
  const char* name;
  bool existing;      // an old file is replaced
  bool throughALink;  // the name saved to is a link to a file in another folder
  int folderFlushFails;
};

void PrintTo(const Save& c, std::ostream* os) { *os << c.name; }

class ReplaceFileFlush : public ::testing::TestWithParam<Save> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeltran-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "elsewhere");
  }
  void TearDown() override {
    foldersyncs::Watch("");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_P(ReplaceFileFlush, TheFolderIsFlushedAfterTheRename) {
  const Save& c = GetParam();
  const fs::path saved = dir_ / "ZELTRAN.CFG";
  const fs::path file = c.throughALink ? dir_ / "elsewhere" / "real.cfg" : saved;
  if (c.existing) Put(file, "the old settings");
  if (c.throughALink) fs::create_symlink(file, saved);
  foldersyncs::Watch(file.string(), c.folderFlushFails);
  bool ok = plat::ReplaceFile(saved.string(), "the new settings");
  std::vector<foldersyncs::Sync> syncs = foldersyncs::Syncs();
  foldersyncs::Watch("");
  EXPECT_EQ(ok, c.folderFlushFails == 0) << "a save whose folder could not be flushed is not reported as done";
  EXPECT_EQ(Slurp(file), "the new settings");
  struct stat folder{};
  ASSERT_EQ(::stat(file.parent_path().c_str(), &folder), 0);
  bool flushedAfterTheRename = false;
  for (const foldersyncs::Sync& s : syncs) {
    if (s.dev == folder.st_dev && s.ino == folder.st_ino && s.watched == "the new settings") flushedAfterTheRename = true;
  }
  EXPECT_TRUE(flushedAfterTheRename) << syncs.size() << " folder flushes";
}

INSTANTIATE_TEST_SUITE_P(, ReplaceFileFlush,
                         ::testing::Values(Save{"ANewFile", false, false, 0},
                                           Save{"AnOldFileReplaced", true, false, 0},
                                           Save{"ThroughALinkTheTargetsFolder", true, true, 0},
                                           Save{"TheFolderFlushFails", true, false, EIO}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
