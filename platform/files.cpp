// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <ctime>

#include "platform/cp437.h"

namespace plat {

std::string HostPath(std::string_view dosPath) {
  std::string p;
  for (char c : dosPath) {
    if (c == '\\') p.push_back('/');
    else if (static_cast<unsigned char>(c) < 0x80) p.push_back(c);
    else AppendUtf8(p, Cp437Glyph(static_cast<std::uint8_t>(c)));
  }
  return p;
}

namespace {

// A regular file opened for reading without waiting, shared-locked against
// a writer of OpenHeldForWriting; -1 for anything else.
int OpenForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A file system without locks cannot have a writer holding one.
  if (ok && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) ok = false;
  if (!ok) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Flushes the folder that holds path to the disk.  A file system that
// cannot flush a folder (EINVAL), or is read-only, has nothing to lose;
// false when the flush failed.
bool FlushFolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // a folder this user may write to but not read
  bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
  int fd = OpenForReading(path);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buf[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
      ok = false;
      break;
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) return std::nullopt;
  return data;
}

std::FILE* OpenRegularFile(const std::string& path) {
  int fd = OpenForReading(path);
  if (fd < 0) return nullptr;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

std::FILE* OpenHeldForWriting(const std::string& path, int& error) {
  // No O_TRUNC: a file that turns out to be another writer's, or not a
  // regular file at all, is left as it was.  No link is followed: the file
  // is the program's own scratch file, and a link put in its place (in a
  // shared folder, perhaps by another user) must not lead the writes to a
  // file of the user's.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    // A FIFO without a reader, or a device that is not there.
    struct stat st{};
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) error = EINVAL;
    // O_NOFOLLOW's refusal of a symbolic link.
    if (error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) error = kHeldIsLink;
    return nullptr;
  }
  struct stat st{};
  error = 0;
  if (::fstat(fd, &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode)) error = EINVAL;
  else if (st.st_uid != ::geteuid()) error = kHeldNotOwn;
  else if (st.st_nlink > 1) error = kHeldHasOtherNames;
  else if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) error = EWOULDBLOCK;
  else if (::ftruncate(fd, 0) != 0) error = errno;
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
  std::FILE* f = error == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!f) {
    if (error == 0) error = errno;
    ::close(fd);
  }
  return f;
}

void CloseHeldFile(std::FILE* file, const std::string& path, int& error) {
  if (std::fflush(file) != 0 && error == 0) error = errno;
  struct stat held{};
  bool known = ::fstat(::fileno(file), &held) == 0;
  auto removeIfSame = [&] {
    struct stat named{};
    if (known && ::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      ::unlink(path.c_str());
  };
  // Removed while still held, so no other copy can have taken it meanwhile.
  if (error != 0) removeIfSame();
  if (std::fclose(file) != 0 && error == 0) {
    error = errno;
    removeIfSame();
  }
}

bool FollowLinks(std::string path, std::string& target) {
  for (int hops = 0; hops < 40; ++hops) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n < 0) {
      if (errno != EINVAL && errno != ENOENT) return false;
      target = path;  // not a link, or nothing there yet
      return true;
    }
    if (n == 0 || static_cast<std::size_t>(n) >= sizeof buf) return false;
    std::string link(buf, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    if (link[0] == '/' || slash == std::string::npos) path = link;
    else path = path.substr(0, slash + 1) + link;
  }
  errno = ELOOP;
  return false;
}

namespace {

bool IsTemporaryName(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + kReplaceSuffix.size() + 6) return false;
  if (name.substr(0, base.size()) != base) return false;
  if (name.substr(base.size(), kReplaceSuffix.size()) != kReplaceSuffix) return false;
  for (char c : name.substr(base.size() + kReplaceSuffix.size())) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace

void RemoveLeftovers(const std::string& target, bool (*isLeftoverName)(std::string_view name, std::string_view base)) {
  std::size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(dir)) {
    if (!isLeftoverName(e->d_name, base)) continue;
    std::string path = (slash == std::string::npos ? std::string() : folder) + e->d_name;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held{}, named{};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        now - held.st_mtime >= 10 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

bool ReplaceFile(const std::string& path, std::string_view data) {
  std::string target;
  if (!FollowLinks(path, target)) return false;
  // Keep the permissions an ordinary new file would get, or those of the
  // file replaced.
  mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  struct stat st{};
  if (::lstat(target.c_str(), &st) == 0) {
    // Only a regular file is replaced, and only one the user could write
    // to in place: a read-only file stays read-only.
    if (!S_ISREG(st.st_mode)) return false;
    int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return false;
    mode = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    return false;
  }
  RemoveLeftovers(target, IsTemporaryName);
  std::string tmp = target + std::string(kReplaceSuffix) + "XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  // Held while it is written, so that another copy's clean-up leaves it.
  ::flock(fd, LOCK_EX | LOCK_NB);
  bool ok = true;
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (ok && ::fchmod(fd, mode) != 0) ok = false;
  if (ok && ::fsync(fd) != 0) ok = false;
  // Renamed while still held: a file that has its name is never a leftover.
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  if (::close(fd) != 0) ok = false;
  // The rename is on the disk only once the folder is: until then a crash
  // may bring the old file back, or none.
  if (ok && !FlushFolderOf(target)) ok = false;
  return ok;
}

std::optional<std::vector<std::string>> ListFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  return names;
}

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  struct stat st {};
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
std::string g_tempFolder;
}  // namespace

void SetTempFolder(std::string folder) { g_tempFolder = std::move(folder); }

const std::string& TempFolder() { return g_tempFolder; }

}  // namespace plat
