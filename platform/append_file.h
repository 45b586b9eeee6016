// Files that only grow: a log of lines that must survive a crash or a full
// disk with every earlier line whole.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Appends `line` and a line end to the regular file at path, creating it
// with `header` as its first line when it is new or empty.  A last line
// left without its end (a crash while writing) is ended first, so the new
// line never joins it; a write that fails part way is cut back off, so the
// file is as it was.  Never blocks on a pipe or device.  False, with the
// system's reason in why, when nothing was added.
bool AppendLine(const std::string& path, std::string_view header, std::string_view line, std::string& why);

// The last maxBytes bytes of a regular file (all of it when smaller); cut is
// set when earlier bytes were left out.  nullopt when it is missing, not a
// regular file, or unreadable.
std::optional<std::string> ReadFileTail(const std::string& path, std::size_t maxBytes, bool& cut);

}  // namespace plat
