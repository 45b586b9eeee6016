// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/files.h"

namespace {

// Temporary names still pending, for RemovePendingFilesNow: fixed slots,
// so the signal handler needs no allocation.
constexpr int kSlots = 4;
constexpr std::size_t kPathMax = 4096;
char slotPath[kSlots][kPathMax];
std::atomic<bool> slotUsed[kSlots];

int ClaimSlot(const std::string& path) {
  if (path.size() >= kPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (slotUsed[i].load()) continue;
    std::memcpy(slotPath[i], path.c_str(), path.size() + 1);
    slotUsed[i].store(true);
    return i;
  }
  return -1;
}

void ReleaseSlot(const std::string& path) {
  for (int i = 0; i < kSlots; ++i)
    if (slotUsed[i].load() && path == slotPath[i]) slotUsed[i].store(false);
}

std::string Extension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "out.d/tune" gives "", while "out.d/tune.ogg"
  // gives "ogg".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

// The temporary names of PendingFile: "." + base + kPendingMark + six
// letters or digits, as mkstemp makes them; the mark keeps a file of the
// user's own (".out.wav.backup") from being taken for one.
constexpr std::string_view kPendingMark = ".zeltran-";

bool IsPendingName(std::string_view name, std::string_view base) {
  const std::size_t prefix = 1 + base.size() + kPendingMark.size();
  if (name.size() != prefix + 6 || name[0] != '.' || name.substr(1, base.size()) != base ||
      name.substr(1 + base.size(), kPendingMark.size()) != kPendingMark)
    return false;
  for (char c : name.substr(prefix)) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// What identifies the file a path names: its inode, or for a file not made
// yet its folder's inode and its name.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;  // empty for an existing file
};

bool IdentityOf(const std::string& path, FileIdentity& id) {
  std::string target;
  if (!plat::FollowLinks(path, target)) return false;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    id = {st.st_dev, st.st_ino, ""};
    return true;
  }
  if (errno != ENOENT) return false;
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  if (::stat(folder.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino, slash == std::string::npos ? target : target.substr(slash + 1)};
  return true;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  FileIdentity x, y;
  if (!IdentityOf(a, x) || !IdentityOf(b, y)) return false;
  return x.dev == y.dev && x.ino == y.ino && x.name == y.name;
}

bool StandardOutputIs(const std::string& path) {
  struct stat out {}, named {};
  std::string target;
  return ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && plat::FollowLinks(path, target) &&
         ::stat(target.c_str(), &named) == 0 && out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

int AudioFormatForPath(const std::string& path) {
  const std::string ext = Extension(path);
  struct Type {
    const char* ext;
    int format;
  };
  static const Type kTypes[] = {
      {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},  {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},  {"oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},   {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  // Case is ignored, so "WAV" matches "wav"; an unknown or missing extension gives 0.
  for (const Type& t : kTypes)
    if (strcasecmp(ext.c_str(), t.ext) == 0) return t.format;
  return 0;
}

bool AudioFormatIsLossy(int format) {
  const int major = format & SF_FORMAT_TYPEMASK;
  return major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
}

bool AudioFormatTakesRate(int format, int sampleRate) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = format;
  if (!sf_format_check(&info)) return false;
  const int major = format & SF_FORMAT_TYPEMASK;
  const int sub = format & SF_FORMAT_SUBMASK;
  // sf_format_check does not look at the rate; these encoders take only
  // their own rates.
  if (major == SF_FORMAT_MPEG) {
    static const int kMpeg[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (int r : kMpeg)
      if (r == sampleRate) return true;
    return false;
  }
  if (sub == SF_FORMAT_OPUS)
    return sampleRate == 8000 || sampleRate == 12000 || sampleRate == 16000 || sampleRate == 24000 ||
           sampleRate == 48000;
  return true;
}

WavLayout WavLayoutFor(std::int64_t frames, int bytesPerFrame) {
  if (frames < 0) return WavLayout::kRf64UnlessSmall;
  // The RIFF chunk's size (the file's length less 8) and the data chunk's
  // must both fit in 32 bits; room is left for a header of any chunks
  // libsndfile writes before the data.
  constexpr std::int64_t kRiffMax = 0xFFFFFFFFLL;
  constexpr std::int64_t kHeaderRoom = 4096;
  if (frames > (kRiffMax - kHeaderRoom) / bytesPerFrame) return WavLayout::kRf64;
  return WavLayout::kRiff;
}

bool CheckReplaceable(const std::string& path, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;  // a new file: its folder decides
    why = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    why = std::strerror(EISDIR);
    return false;
  }
  // rename needs write permission on the folder, not on the file, so without this test a read-only
  // file would be replaced.
  if (::access(path.c_str(), W_OK) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

PendingFile::~PendingFile() { Abandon(); }

int PendingFile::Create(const std::string& finalPath, std::string& why) {
  final_ = finalPath;
  const std::size_t slash = finalPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  plat::RemoveLeftovers(finalPath, IsPendingName);
  std::string pattern = dir + "." + base + std::string(kPendingMark) + "XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  temp_ = pattern;
  ClaimSlot(temp_);
  // Held while it is written, so that another render's clean-up leaves it;
  // through a descriptor of its own, as the one returned is the writer's
  // to close.
  lock_ = ::dup(fd);
  if (lock_ >= 0) ::flock(lock_, LOCK_EX | LOCK_NB);
  // The finished file gets the permissions of a file made anew.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return fd;
}

bool PendingFile::Commit(std::string& why) {
  if (temp_.empty()) return false;
  if (::rename(temp_.c_str(), final_.c_str()) != 0) {
    why = std::strerror(errno);
    Abandon();
    return false;
  }
  Release();
  return true;
}

void PendingFile::Abandon() {
  if (temp_.empty()) return;
  ::unlink(temp_.c_str());
  Release();
}

void PendingFile::Release() {
  ReleaseSlot(temp_);
  temp_.clear();
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

// Uses only atomic loads and unlink, with no allocation. The PendingFile objects are not told, so
// a Commit after this fails at its rename.
void RemovePendingFilesNow() {
  for (int i = 0; i < kSlots; ++i)
    if (slotUsed[i].load()) ::unlink(slotPath[i]);
}

AudioFileWriter::~AudioFileWriter() { Abandon(); }

bool AudioFileWriter::Open(const std::string& path, int format, int sampleRate, std::int64_t expectedFrames,
                           std::string& why) {
  WavLayout layout = WavLayout::kRiff;
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
    layout = WavLayoutFor(expectedFrames, 2);
    if (layout != WavLayout::kRiff) format = SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK);
  }
  const int fd = pending_.Create(path, why);
  if (fd < 0) return false;
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = format;
  SNDFILE* sf = sf_open_fd(fd, SFM_WRITE, &info, 1);
  if (!sf) {
    why = sf_strerror(nullptr);
    ::close(fd);
    pending_.Abandon();
    return false;
  }
  // Samples are already within -1..1; a lossy encoder's overshoot is
  // clipped rather than wrapped.
  sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  riff_ = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
  frames_ = 0;
  // Before the first sample, as libsndfile requires.
  if (layout == WavLayout::kRf64UnlessSmall) sf_command(sf, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  sf_ = sf;
  return true;
}

bool AudioFileWriter::Write(const float* samples, int count) {
  if (!sf_ || failed_) return false;
  if (riff_ && WavLayoutFor(frames_ + count, 2) != WavLayout::kRiff) {
    failed_ = true;
    error_ = std::strerror(EFBIG);
    return false;
  }
  frames_ += count;
  if (sf_writef_float(static_cast<SNDFILE*>(sf_), samples, count) != count) {
    failed_ = true;
    error_ = sf_strerror(static_cast<SNDFILE*>(sf_));
    return false;
  }
  return true;
}

std::string AudioFileWriter::Error() const { return error_; }

bool AudioFileWriter::Commit(std::string& why) {
  if (!sf_) return false;
  auto* sf = static_cast<SNDFILE*>(sf_);
  sf_write_sync(sf);
  // Closing flushes what the encoder still holds and completes the header, so it has to come
  // before the rename, and its error counts as a failed write.
  const int err = sf_close(sf);
  sf_ = nullptr;
  if (failed_ || err != 0) {
    why = failed_ ? error_ : sf_error_number(err);
    pending_.Abandon();
    return false;
  }
  return pending_.Commit(why);
}

void AudioFileWriter::Abandon() {
  if (sf_) {
    sf_close(static_cast<SNDFILE*>(sf_));
    sf_ = nullptr;
  }
  pending_.Abandon();
}
