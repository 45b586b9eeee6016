// zeltran --render: text or random groups to an audio file, with no
// terminal, no serial line and no sound device.
#pragma once
#include <cstdio>

// Whether the arguments ask for the render mode.
bool WantsRender(int argc, char** argv);

// Runs the mode; argv as main receives it.  Returns the exit code: 0 done,
// 1 a bad command line (as for the full-screen mode), 2 the input could not
// be read or was refused, or a file could not be written.
int RenderCommand(int argc, char** argv);

// The mode's lines of the usage synopsis, and its part of the usage text.
void PrintRenderSynopsis(std::FILE* to);
void PrintRenderUsage(std::FILE* to);
