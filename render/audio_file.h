// SPDX-License-Identifier: GPL-3.0-or-later
// Audio files written through libsndfile, the type chosen by the name's
// extension.  A file is written under a temporary name in the same folder
// and renamed over the name asked for only when it is complete, so a
// failed or interrupted render never leaves part of a file under that name.
#pragma once
#include <cstdint>
#include <string>

// libsndfile's format for the extension of path (case ignored), 0 when it
// is none of .wav, .flac, .ogg/.oga, .opus, .mp3.
int AudioFormatForPath(const std::string& path);

// Whether the format is lossy (its decoded edges are within a millisecond,
// not a sample).
bool AudioFormatIsLossy(int format);

// Whether the format takes mono audio at this sample rate.
bool AudioFormatTakesRate(int format, int sampleRate);

// How a WAV file is laid out.  A RIFF header counts its sizes in 32 bits,
// so a file past 4 GiB is written as RF64 (the same chunks, with 64-bit
// sizes), which every current player reads; a file whose length is not
// known beforehand (a text from a pipe) is begun as RF64 and left as plain
// RIFF by libsndfile when it ends small enough.
enum class WavLayout { kRiff, kRf64, kRf64UnlessSmall };

// The layout for a file of `frames` frames of `bytesPerFrame` bytes
// (frames < 0: not known).
WavLayout WavLayoutFor(std::int64_t frames, int bytesPerFrame);

// Refuses a path that cannot be replaced (give it with its links followed):
// a folder, or an existing file
// the user may not write (renaming over it would get round its
// protection).  why: the system's reason.
bool CheckReplaceable(const std::string& path, std::string& why);

// Whether two paths name the same file: the same file (inode), through
// symbolic and hard links, or, where it is not there yet, the same name in
// the same folder.  A path whose links cannot be followed names no file.
bool SameFile(const std::string& a, const std::string& b);

// Whether standard output is the file `path` names (it was sent there).
bool StandardOutputIs(const std::string& path);

// A file being made under a temporary name beside its final one: "." +
// its name + ".zeltran-" + six letters or digits.  The temporary file is held
// (flock) until it has its final name, and the leftovers of renders of the
// same name that were killed before then are removed when the next one
// starts, as the settings save removes its own.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the temporary file; returns its descriptor, -1 on failure.
  int Create(const std::string& finalPath, std::string& why);
  // Renames it over the final name (after it has been written and closed).
  bool Commit(std::string& why);
  // Removes the temporary file.
  void Abandon();
  const std::string& TempPath() const { return temp_; }

 private:
  void Release();
  std::string final_;
  std::string temp_;
  int lock_ = -1;  // a descriptor of the temporary file, kept till it is renamed
};

// Writes float samples as a mono audio file.
class AudioFileWriter {
 public:
  AudioFileWriter() = default;
  ~AudioFileWriter();
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  // expectedFrames: the length the file will have, -1 when not known (a
  // WAV file is laid out by it).
  bool Open(const std::string& path, int format, int sampleRate, std::int64_t expectedFrames, std::string& why);
  bool IsOpen() const { return sf_ != nullptr; }
  bool Write(const float* samples, int count);
  // Finishes the file and renames it into place.
  bool Commit(std::string& why);
  // Drops the temporary file.
  void Abandon();
  std::string Error() const;
  const std::string& TempPath() const { return pending_.TempPath(); }

 private:
  void* sf_ = nullptr;  // SNDFILE*
  PendingFile pending_;
  bool failed_ = false;
  // A plain RIFF file stops before its sizes would wrap (a file read twice
  // that grew in between renders longer than it was laid out for).
  bool riff_ = false;
  std::int64_t frames_ = 0;
  std::string error_;
};

// Removes every temporary file still pending (for a signal handler; only
// async-signal-safe calls).
void RemovePendingFilesNow();
