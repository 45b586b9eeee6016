// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/sound_card.h"

#include "core/catalogue.h"
#include "core/message_names.h"
#include "platform/console.h"
#include "platform/ports.h"

std::uint16_t SoundCardBase = 0x220;

std::uint16_t DspResetPort() { return static_cast<std::uint16_t>(SoundCardBase + 0x06); }
std::uint16_t DspReadPort() { return static_cast<std::uint16_t>(SoundCardBase + 0x0A); }
std::uint16_t DspWritePort() { return static_cast<std::uint16_t>(SoundCardBase + 0x0C); }

void InitSoundCardModule() { SoundCardBase = 0x220; }

namespace {

// The four discarded reads hold the reset for a moment before it is released; a DSP then answers
// AAh, looked for in at most 100 reads.
bool ResetTest() {
  plat::PortOut(DspResetPort(), 0x01);
  for (int i = 0; i < 4; ++i) plat::PortIn(DspResetPort());
  plat::PortOut(DspResetPort(), 0x00);
  for (int i = 0; i < 100; ++i)
    if (plat::PortIn(DspReadPort()) == 0xAA) return true;
  return false;
}

}  // namespace

// When none answers, the base stays at the last one tried, 260h.
int ProbeSoundCard() {
  static constexpr std::uint16_t kBases[] = {0x220, 0x240, 0x260};
  for (std::uint16_t base : kBases) {
    SoundCardBase = base;
    if (ResetTest()) return 0;
  }
  return 1;
}

bool DspWrite(std::uint16_t port, std::uint8_t value) {
  // A DSP takes a byte within a few status reads; one still busy after many
  // thousands of them has stopped answering.
  for (int reads = 0; plat::PortIn(DspWritePort()) & 0x80; ++reads)
    if (reads >= 65536) return false;
  plat::PortOut(port, value);
  return true;
}

void ReportSoundCard() {
  if (ProbeSoundCard() != 0) return;
  plat::WriteLn();
  plat::Write(Message(msg::kSoundCardAt));
  plat::Write(" ");
  plat::Write(SoundCardBase == 0x220 ? "220h" : SoundCardBase == 0x240 ? "240h" : "260h");
  plat::WriteLn();
}
