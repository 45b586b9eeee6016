// SPDX-License-Identifier: GPL-3.0-or-later
// zeltran --render: text or random groups to an audio file, with no
// terminal, no serial line and no sound device.
#pragma once
#include <cstdio>

#include "platform/host_config.h"

// Whether the arguments ask for the render mode.
bool WantsRender(int argc, char** argv);

// Runs the mode; argv as main receives it, and the environment as main read
// it (of which it takes only ZELTRAN_PROGRESS_AFTER_MS).  Returns the exit
// code: 0 done, 1 a bad command line (as for the full-screen mode), 2 the
// input could not be read or was refused, or a file could not be written.
int RenderCommand(int argc, char** argv, const plat::HostConfig& config);

// The mode's lines of the usage synopsis, and its part of the usage text.
void PrintRenderSynopsis(std::FILE* to);
void PrintRenderUsage(std::FILE* to);
