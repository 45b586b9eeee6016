// SPDX-License-Identifier: GPL-3.0-or-later
// wav:PATH: the samples that would have been played, paced by the clock,
// written to a 16-bit mono WAV file.  Its sizes are rewritten after every
// block of samples, so the file is complete whenever the program stops.
//
// libsndfile lays out the header: plain RIFF while the file is small
// enough for its 32-bit sizes, RF64 (64-bit sizes in the same place) once
// a long session passes 4 GiB.  It measures the file to do so, so the
// samples are written here directly, where a short write's bytes and its
// reason are known exactly.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/audio/tone_timeline.h"
#include "platform/linux/playback_state.h"
#include "platform/linux/sound_sink.h"

namespace plat {
namespace {

// Writes n bytes at `at`; on a failure errno tells why and *done (when
// given) how many were written before it.
bool PwriteAll(int fd, const void* data, std::size_t n, std::uint64_t at, std::size_t* done = nullptr) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (done) *done = 0;
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, static_cast<off_t>(at));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    at += static_cast<std::uint64_t>(w);
    if (done) *done += static_cast<std::size_t>(w);
  }
  return true;
}

class WavSink final : public PacedSink {
 public:
  explicit WavSink(std::string path) : path_(std::move(path)) {}
  ~WavSink() override { Close(false); }

  bool Open() {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    SF_INFO info{};
    info.samplerate = audio::kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    sf_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
    if (sf_) sf_command(sf_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // The header of an empty file, whose data starts where the descriptor
    // was left.
    const off_t at = sf_ && WriteHeader() ? lseek(fd_, 0, SEEK_CUR) : -1;
    if (at <= 0) {
      if (sf_) sf_close(sf_);
      sf_ = nullptr;
      close(fd_);
      fd_ = -1;
      return false;
    }
    dataOffset_ = static_cast<std::uint64_t>(at);
    return true;
  }

  void Close(bool) override {
    if (fd_ < 0) return;
    WriteHeader();
    sf_close(sf_);
    sf_ = nullptr;
    close(fd_);
    fd_ = -1;
  }

 protected:
  // Appends samples; false when the file has just stopped growing (error_
  // says why), so that the user can be told once.
  bool Record(const std::int16_t* samples, int count) override {
    if (fd_ < 0 || full_ || count <= 0) return true;
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * 2;
    unsigned char buf[kMaxChunk * 2];
    for (int i = 0; i < count; ++i) {
      const auto v = static_cast<std::uint16_t>(samples[i]);
      buf[2 * i] = static_cast<unsigned char>(v & 0xFF);
      buf[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    // Samples first, then the sizes that take them in: a stop between the
    // two leaves a valid file that ends a block early.
    std::size_t done = 0;
    if (!PwriteAll(fd_, buf, static_cast<std::size_t>(bytes), dataOffset_ + dataBytes_, &done)) {
      Stop(done, errno);
      return false;
    }
    dataBytes_ += bytes;
    if (!WriteHeader()) {
      Stop(0, EIO);
      return false;
    }
    return true;
  }

  SoundReport StoppedReport() const override {
    return SoundReport{SoundEvent::kRecordingStopped, "", path_, error_, false};
  }

  bool Recording() const override { return fd_ >= 0 && !full_; }

 private:
  // The header rewritten for the file as it is now (libsndfile takes the
  // sizes from the file's length).
  bool WriteHeader() {
    sf_command(sf_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    return sf_error(sf_) == SF_ERR_NO_ERROR;
  }

  // The file cannot take more (its disk is full, a size limit): the samples
  // that did get written stay, whole ones only, the rest is cut off, and the
  // header is made to match.  Only the header's own bytes are rewritten,
  // which needs no new room on the disk.
  void Stop(std::size_t partial, int err) {
    dataBytes_ += partial & ~std::size_t{1};
    while (ftruncate(fd_, static_cast<off_t>(dataOffset_ + dataBytes_)) < 0 && errno == EINTR) {
    }
    WriteHeader();
    full_ = true;
    error_ = std::strerror(err);
  }

  std::string path_;
  int fd_ = -1;
  SNDFILE* sf_ = nullptr;
  std::uint64_t dataOffset_ = 0;  // where the samples start
  std::uint64_t dataBytes_ = 0;
  bool full_ = false;
  std::string error_;  // why it stopped growing, once full
};

}  // namespace

std::unique_ptr<SoundSink> OpenWavSink(const std::string& path) {
  if (path.empty()) return nullptr;
  auto sink = std::make_unique<WavSink>(path);
  if (!sink->Open()) return nullptr;
  return sink;
}

}  // namespace plat
