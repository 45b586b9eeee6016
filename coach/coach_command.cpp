// SPDX-License-Identifier: GPL-3.0-or-later
#include "coach/coach_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "coach/coach_report.h"
#include "coach/coach_texts.h"
#include "core/catalogue.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "scoring/key_edge_file.h"
#include "scoring/sending_check.h"

namespace {

// Grades a file of key edges from the command line and turns the outcome into an exit code.
// Arguments are settled first, then the file is read whole, parsed into edges, checked against the
// expected text and printed. Each stage returns early on failure, so a later one can rely on its
// input. Failures go to stderr and the graded result to stdout, both through one CP437 to UTF-8
// conversion, apart from the plain usage line.
constexpr std::size_t kMaxEdgeFile = 16u << 20;
constexpr int kExitUsage = 1;
constexpr int kExitUnreadable = 2;
constexpr int kExitNotEdges = 3;

void Say(std::FILE* to, const std::string& cp437) { std::fprintf(to, "%s\n", plat::Cp437ToUtf8(cp437).c_str()); }

int Usage() {
  std::fputs("Usage: zeltran --coach EDGES [--expect TEXT]\n", stderr);
  return kExitUsage;
}

}  // namespace

int RunCoachCommand(int argc, char** argv) {
  const char* path = nullptr;
  std::string expect;
  for (int i = 0; i < argc; ++i) {
    // The argument after --expect is taken whatever it looks like, so "--expect -K" expects "-K".
    // Given twice, the last one wins.
    if (std::strcmp(argv[i], "--expect") == 0) {
      if (i + 1 >= argc) return Usage();
      expect = argv[++i];
    } else if (path == nullptr && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (path == nullptr) return Usage();
  // The catalogue of the working folder, when there is one, for the texts.
  LoadCatalogue();
  // Cleared first so that a nonzero value after a failed read comes from that read; zero selects
  // the fixed wording instead.
  errno = 0;
  std::optional<std::string> data = plat::ReadWholeFile(path, kMaxEdgeFile);
  if (!data) {
    Say(stderr, Text(CoachText::kCannotRead, {path, errno != 0 ? std::strerror(errno) : "not a regular file of at most 16 MB"}));
    return kExitUnreadable;
  }
  const EdgeFileRead read = ParseKeyEdges(*data);
  if (read.fault != EdgeFileRead::Fault::kNone) {
    const CoachText t = read.fault == EdgeFileRead::Fault::kTimeGoesBack   ? CoachText::kTimeGoesBack
                        : read.fault == EdgeFileRead::Fault::kNotAlternating ? CoachText::kNotAlternating
                                                                             : CoachText::kNotAnEdge;
    Say(stderr, Text(t, {path, std::to_string(read.badLine)}));
    return kExitNotEdges;
  }
  // Without --expect the text is empty.
  const SendingReport r = CheckSending(read.edges, plat::Utf8ToCp437(expect));
  if (!r.keyed) {
    Say(stderr, Text(CoachText::kNoEdges, {path}));
    return kExitNotEdges;
  }
  if (r.asked || r.tooLongToAlign) Say(stdout, Text(CoachText::kAsked, {r.askedText}));
  Say(stdout, Text(CoachText::kRead, {r.readText}));
  const CoachLines lines = DescribeSending(r);
  for (const std::string& l : lines.errors) Say(stdout, l);
  for (const std::string& l : lines.figures) Say(stdout, l);
  for (const std::string& l : lines.verdicts) Say(stdout, l);
  return 0;
}
