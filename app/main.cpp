// SPDX-License-Identifier: GPL-3.0-or-later
// zeltran: Morse-code trainer and sender for the terminal.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/command_loop.h"
#include "coach/coach_command.h"
#include "platform/files.h"
#include "platform/host_config.h"
#include "platform/linux/devices.h"
#include "platform/linux/gameport_backend.h"
#include "platform/linux/host_links_backend.h"
#include "platform/linux/sound_backend.h"
#include "platform/linux/terminal.h"
#include "render/render_command.h"
#include "scoring/command_line.h"

namespace plat {
void ReleaseDevices();
}

namespace {

// The stream is the caller's choice: stdout when help was asked for, stderr after an unknown
// option.
void PrintUsage(std::FILE* to) {
  std::fputs(
      "Usage: zeltran [/1]\n"
      "       zeltran --check SENT COPY [--cpm N [--spacing S]]\n"
      "       zeltran --stats\n"
      "       zeltran --coach EDGES [--expect TEXT]\n",
      to);
  PrintRenderSynopsis(to);
  std::fputs(
      "       zeltran --help | --version\n"
      "\n"
      "Full-screen mode: the Morse-code trainer and sender for an 80 x 25 terminal.\n"
      "Run it in the folder that holds ZELTRAN.ZLT (zeltran-start prepares one);\n"
      "F1 shows the keys.\n"
      "\n"
      "  /1         run without the mouse\n"
      "  --check    score a copy against what was sent, e.g. after copying a\n"
      "             rendered lesson on paper:  zeltran --check key.txt copy.txt\n"
      "  --stats    accuracy per character over PROGRESS.CSV, weakest first\n"
      "  --coach    grade a file of key edges (the sending coach, Alt-G, keeps\n"
      "             them): what was read, the errors, the timing and a score\n"
      "  --help     show this text\n"
      "  --version  show the version\n"
      "\n"
      "  train at the terminal: zeltran-start\n"
      "\n",
      to);
  PrintRenderUsage(to);
  std::fputc('\n', to);
  std::fputs(plat::EnvironmentUsage().c_str(), to);
}

}  // namespace

// The first argument picks the mode. The modes that need no full screen return before
// TerminalStart, so their output goes to the ordinary streams.
int main(int argc, char** argv) {
  // The environment is read here once; the backends are given what they need.
  const plat::HostConfig config = plat::ReadHostConfig();
  // This comes before the mode is chosen, so the folder is set for the render mode too; an unset
  // value is passed on as an empty string.
  plat::SetTempFolder(config.temp.value_or(""));
  // The render mode needs no terminal: it opens none, nor any device.
  if (WantsRender(argc, argv)) return RenderCommand(argc, argv, config);
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("zeltran %s\nsound outputs: %s\n", ZELTRAN_VERSION, ZELTRAN_AUDIO_BUILT);
    std::fputs(
        "Copyright 2025-2027 the Zeltran developers.\n"
        "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n",
        stdout);
    return 0;
  }
  // The program name and the option are dropped, so "zeltran --check key.txt copy.txt" hands over
  // a count of 2 with key.txt first.
  if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) return RunCheckCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--stats") == 0) return RunStatsCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--coach") == 0) return RunCoachCommand(argc - 2, argv + 2);
  // The first character is tested before the second, so an empty argument is not read past its
  // end. "/1" and words with a single dash fall through to the full-screen mode.
  if (argc >= 2 && argv[1][0] == '-' && argv[1][1] == '-') {
    std::fprintf(stderr, "zeltran: unknown option %s\n", argv[1]);
    PrintUsage(stderr);
    return 1;
  }

  // With no arguments the count is 0 and the pointer is wanted. RunProgram asks the same question
  // of the same arguments, so the terminal and PointerEnabled agree.
  bool mouse = PointerWanted(argc - 1, argv + 1);
  std::string why;
  // A failure here ends the program with code 1 before the game port, sound, devices or host links
  // are started.
  if (!plat::TerminalStart(plat::TerminalOptions{mouse}, config, why)) {
    std::fprintf(stderr, "zeltran: %s\n", why.c_str());
    return 1;
  }
  // These must precede RunProgram, whose start-up shows the sound status and how the host links
  // came up.
  plat::GamePortStart(config);
  plat::SoundInit(config);
  plat::ConfigureDevices(config);
  plat::HostLinksStart(config);

  int code = RunProgram(argc - 1, argv + 1);

  plat::ReleaseDevices();
  // RunProgram only stores the cause when the catalogue cannot be read; it is printed here, once
  // the devices are released, and the exit code is the catalogue's error number.
  if (!StartupErrorText.empty()) std::fprintf(stderr, "zeltran: %s\n", StartupErrorText.c_str());
  return code;
}
