// SPDX-License-Identifier: GPL-3.0-or-later
// Files and folders.  The program's own path forms ("GROUPS\" and names
// typed with backslashes) become '/' paths; files the program replaces are
// written whole to a temporary file and renamed over the old one.  Nothing
// here opens a path in a way that can wait (a FIFO, a terminal): every open
// is non-blocking and anything but a regular file is refused.
#pragma once
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A path as typed or stored by the program (code page 437, '\\' as the
// separator) as this system spells it: '/' for '\\', UTF-8 for the letters
// beyond ASCII.
std::string HostPath(std::string_view dosPath);

// Reads the whole file, refusing one larger than maxBytes.  nullopt on any
// failure (missing, unreadable, too large, held by a writer).
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes);

// Opens a regular file for reading; nullptr for anything else (missing,
// unreadable, a folder, a device or pipe that could keep a read waiting, a
// file another process is writing through OpenHeldForWriting).  The file
// stays shared-locked while it is open, so such a writer cannot start on it.
std::FILE* OpenRegularFile(const std::string& path);

// Opens the program's own scratch file to be written from its start by one
// writer at a time (the run log): created if missing; refused, and left as
// it is, when it is a symbolic link (never followed), anything but a
// regular file, a file of another user, or one with other names (hard
// links); locked exclusively (flock) and only then emptied.  On failure
// nullptr and error is set: EWOULDBLOCK when another process holds the
// file (reading or writing it), one of the kHeld reasons below, EINVAL for
// what is not a regular file, else the system's error number.
std::FILE* OpenHeldForWriting(const std::string& path, int& error);

// OpenHeldForWriting's own reasons, apart from the system's error numbers.
inline constexpr int kHeldIsLink = -1;         // a symbolic link is in its place
inline constexpr int kHeldNotOwn = -2;         // the file belongs to another user
inline constexpr int kHeldHasOtherNames = -3;  // the file has other names (hard links)

// Closes a file of OpenHeldForWriting.  If its writer failed (error not 0)
// or the flush or the close fails (error is then set), the file is removed,
// but only if the path still names that very file.
void CloseHeldFile(std::FILE* file, const std::string& path, int& error);

// Writes data as the file's new content: a temporary file beside it is
// written, flushed and renamed over the old one, so a failure leaves the
// old file as it was; then the folder is flushed, so that the new file is
// what a crash leaves (a failed flush of the folder is a failure too).  A symbolic link is followed, and the file it leads
// to is the one replaced (the link stays).  An existing file is replaced
// only if it is a regular file this user could open for writing, and the
// new one keeps its permissions.  Temporary files that earlier saves of the
// same name left behind (the program was killed) are removed.  False on any
// failure.
bool ReplaceFile(const std::string& path, std::string_view data);

// The suffix of ReplaceFile's temporary files: path + kReplaceSuffix +
// six letters or digits.
inline constexpr std::string_view kReplaceSuffix = ".tmp-";

// The file a path finally names: symbolic links in its last part are
// followed (a relative one from the link's own folder), as ReplaceFile
// follows them.  The folders on the way are the system's to resolve.
// False on a loop or an unreadable link (errno tells which).
bool FollowLinks(std::string path, std::string& target);

// Removes the temporary files that earlier replacements of target left
// beside it, unfinished (the program was killed while writing them): the
// regular files of this user in its folder that isLeftoverName (an entry's
// name, target's own name) takes for such files, that no writer holds
// (each writer keeps its temporary file flock-ed) and that are not brand new
// (a writer takes its lock just after creating the file).
void RemoveLeftovers(const std::string& target, bool (*isLeftoverName)(std::string_view name, std::string_view base));

// Entry names of a folder in the order the file system gives them, "." and
// ".." included as the file system reports them.  nullopt when the folder
// cannot be read.
std::optional<std::vector<std::string>> ListFolder(const std::string& path);

// Makes the folder (permissions as the umask leaves them); true when it is
// there afterwards, made now or before.
bool MakeFolder(const std::string& path);

// The folder of temporary files (the run log), as the TEMP variable gave it
// at start-up: used exactly as stored, so "" is the working folder and a
// folder without its '/' runs into the file's name.
void SetTempFolder(std::string folder);
const std::string& TempFolder();

}  // namespace plat
