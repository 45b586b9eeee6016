// Random groups for a file: drawn as a random-group run draws them, with
// its no-repeat rule over the whole file, opened by its preamble.
#pragma once
#include <string>
#include <string_view>

// The preamble a run sends before its groups.
inline constexpr std::string_view kPreamble = "VVV = ";

// n groups of five characters of `set` (bytes of code page 437), each
// followed by one space: the format of a group file.  Draws from the
// program's one generator.
std::string DrawGroups(std::string_view set, int n);
