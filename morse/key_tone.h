// SPDX-License-Identifier: GPL-3.0-or-later
// The key's own tone: what a closed hand key or a keyer's element sounds or
// keys on the output device in use, and the record of its edges that the
// sending coach reads.
#pragma once
#include <cstdint>
#include <vector>

// Starts and ends the key's tone: the sine staircase on the DAC devices,
// DTR on device 4, the speaker on every other device (the controller and the
// keyer daemon key only whole characters, so a hand key sounds the speaker).
void KeyToneOn();
void KeyToneOff();

// One edge of the key: when it went down or up, in milliseconds of the
// monotonic clock (for keyed elements, on the keyer's own exact count).
struct KeyEdge {
  std::int64_t ms;
  bool down;
};

// While recording, every edge of the hand key, the paddle and the keyer is
// kept; a stop hands them over and ends the recording.
void StartKeyEdgeRecording();
std::vector<KeyEdge> StopKeyEdgeRecording();
bool RecordingKeyEdges();
// Keeps an edge at ms (never before the last one kept), if recording.
void NoteKeyEdge(std::int64_t ms, bool down);
