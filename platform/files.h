// Files and folders.  The program's own path forms ("GROUPS\" and names
// typed with backslashes) become '/' paths; files the program replaces are
// written whole to a temporary file and renamed over the old one.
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
// failure (missing, unreadable, too large).
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes);

// Opens a regular file for reading; nullptr for anything else (missing,
// unreadable, a folder, a device or pipe that could keep a read waiting).
std::FILE* OpenRegularFile(const std::string& path);

// Writes data as the file's new content: a temporary file beside it is
// written, flushed and renamed over the old one, so a failure leaves the
// old file as it was.  False on any failure.
bool ReplaceFile(const std::string& path, std::string_view data);

// Entry names of a folder in the order the file system gives them, "." and
// ".." included as the file system reports them.  nullopt when the folder
// cannot be read.
std::optional<std::vector<std::string>> ListFolder(const std::string& path);

// An environment variable, nullopt when it is not set.
std::optional<std::string> GetEnv(const char* name);

}  // namespace plat
