// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/key_tone.h"

#include <utility>

#include "core/output_device.h"
#include "core/settings.h"
#include "morse/tone_output.h"
#include "platform/ports.h"
#include "platform/sound.h"

namespace {

// Sounds or keys the key's tone on the device in use, and separately keeps a record of key edges.
// The tone functions record nothing, so whoever keys must also call NoteKeyEdge. One shared record
// serves the whole program: a start empties it, and a stop hands its edges over.
struct EdgeRecord {
  bool on = false;
  std::vector<KeyEdge> edges;
};

EdgeRecord& Record() {
  static EdgeRecord r;
  return r;
}

}  // namespace

void KeyToneOn() {
  switch (Settings.device) {
    case kParallelDac:
    case kSoundCardDac: plat::SineOn(Settings.toneHz); break;
    case kKeyingLines: SetDtr(true); break;
    default: plat::SpeakerOn(Settings.toneHz); break;
  }
}

void KeyToneOff() {
  switch (Settings.device) {
    case kParallelDac:
    case kSoundCardDac:
      plat::SineOff();
      if (Settings.device == kParallelDac) plat::PortOut(Settings.dacPort, SineTable[13]);
      break;
    case kKeyingLines: SetDtr(false); break;
    default: plat::SpeakerOff(); break;
  }
}

void StartKeyEdgeRecording() {
  Record().on = true;
  Record().edges.clear();
}

std::vector<KeyEdge> StopKeyEdgeRecording() {
  Record().on = false;
  // The exchange moves the edges out and leaves the list empty.
  return std::exchange(Record().edges, {});
}

bool RecordingKeyEdges() { return Record().on; }

void NoteKeyEdge(std::int64_t ms, bool down) {
  EdgeRecord& r = Record();
  if (!r.on) return;
  if (!r.edges.empty()) {
    // An edge at 95 after one at 100 is kept as 100, so times never run backwards.
    if (ms < r.edges.back().ms) ms = r.edges.back().ms;
    // With the release check below, this makes the list start with a press and then alternate.
    if (r.edges.back().down == down) return;  // a repeat says nothing new
  } else if (!down) {
    return;  // a release with no press before it
  }
  r.edges.push_back({ms, down});
}
