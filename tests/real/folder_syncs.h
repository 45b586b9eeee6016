// SPDX-License-Identifier: GPL-3.0-or-later
// Which folders were flushed to the disk (fsync on a folder), for the
// real-backend tests of file saves.  The test binary is linked with fsync
// wrapped (ld --wrap); a folder's fsync is recorded with the content the
// watched file had at that moment, so a test sees that a replacement was
// made durable after its rename, and may make folder flushes fail.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace foldersyncs {

struct Sync {
  dev_t dev;
  ino_t ino;            // the folder flushed
  std::string watched;  // the watched file's content then ("" when missing)
};

// From now on records the folder flushes, with the content of path at
// each; an empty path stops recording.  fail, when not 0, is the error
// number every folder flush returns instead (nothing is flushed).
void Watch(const std::string& path, int fail = 0);
std::vector<Sync> Syncs();

}  // namespace foldersyncs
