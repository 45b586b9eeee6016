// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/real/folder_syncs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

// Puts a recording step in front of fsync: while a path is watched, a folder's flush is noted and
// then either fails with the chosen error or goes on to the real call. Watch, Syncs and the
// wrapper share one mutex-guarded record, and Watch clears the earlier entries.
extern "C" int __real_fsync(int fd);

namespace foldersyncs {
namespace {

struct Record {
  std::mutex mu;
  std::string path;
  int fail = 0;
  std::vector<Sync> syncs;
};

// Never destroyed: a flush may come while statics go.
Record& Folders() {
  static Record* r = new Record;
  return *r;
}

std::string ContentOf(const std::string& path) {
  std::string data;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return data;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) data.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return data;
}

}  // namespace

void Watch(const std::string& path, int fail) {
  std::lock_guard<std::mutex> lock(Folders().mu);
  Folders().path = path;
  Folders().fail = fail;
  Folders().syncs.clear();
}

std::vector<Sync> Syncs() {
  std::lock_guard<std::mutex> lock(Folders().mu);
  return Folders().syncs;
}

}  // namespace foldersyncs

extern "C" int __wrap_fsync(int fd) {
  using foldersyncs::Folders;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::lock_guard<std::mutex> lock(Folders().mu);
    if (!Folders().path.empty()) {
      // Recorded before the failure is decided, so a flush made to fail is listed too. ContentOf
      // takes no lock itself, as this mutex is already held.
      Folders().syncs.push_back({st.st_dev, st.st_ino, foldersyncs::ContentOf(Folders().path)});
      if (Folders().fail != 0) {
        errno = Folders().fail;
        return -1;
      }
    }
  }
  return __real_fsync(fd);
}
