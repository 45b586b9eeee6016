// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace plat {

namespace {

// Opens without waiting on a FIFO or device and keeps only regular files.
int OpenRegular(const std::string& path, int flags, std::string& why) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the caller's message.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Takes the file's lock, trying again as wait waits; false when another
// process kept it for the whole wait, or wait gave up.
bool TakeTurn(int fd, const AppendWait& wait) {
  for (int waited = 0;; waited += kAppendRetryMs) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    // A file system without locks has no other writer holding one.
    if (errno != EWOULDBLOCK) return true;
    if (waited >= kAppendWaitMs || !wait(waited)) return false;
  }
}

}  // namespace

bool SleepBetweenTries(int) {
  timespec ts{0, kAppendRetryMs * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
  return true;
}

Appended AppendLineWaiting(const std::string& path, std::string_view header, std::string_view line,
                           std::string& why, const AppendWait& wait) {
  int fd = OpenRegular(path, O_RDWR | O_APPEND | O_CREAT, why);
  if (fd < 0) return Appended::kNo;
  // Two copies of the program checking at once take turns.
  if (!TakeTurn(fd, wait)) {
    ::close(fd);
    why = "in use by another program";
    return Appended::kInUse;
  }
  struct stat st{};
  ::fstat(fd, &st);
  off_t before = st.st_size;
  std::string out;
  if (before == 0) {
    out.append(header).push_back('\n');
  } else {
    char last = '\n';
    if (::pread(fd, &last, 1, before - 1) == 1 && last != '\n') out.push_back('\n');
  }
  out.append(line).push_back('\n');
  bool ok = WriteAll(fd, out) && ::fsync(fd) == 0;
  if (!ok) {
    why = std::strerror(errno);
    if (::ftruncate(fd, before) == 0) ::fsync(fd);
  }
  ::close(fd);
  return ok ? Appended::kYes : Appended::kNo;
}

bool AppendLine(const std::string& path, std::string_view header, std::string_view line, std::string& why) {
  return AppendLineWaiting(path, header, line, why, SleepBetweenTries) == Appended::kYes;
}

std::optional<std::string> ReadFileTail(const std::string& path, std::size_t maxBytes, bool& cut) {
  std::string why;
  cut = false;
  int fd = OpenRegular(path, O_RDONLY, why);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  ::fstat(fd, &st);
  auto size = static_cast<std::size_t>(st.st_size);
  // For 1000 bytes and a limit of 300, reading starts at 700 and cut is true.
  std::size_t from = size > maxBytes ? size - maxBytes : 0;
  cut = from > 0;
  std::string data(size - from, '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file that shrank after its size was taken gives fewer bytes; the zero padding must not be
  // returned.
  data.resize(got);
  return data;
}

}  // namespace plat
