// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/band_page.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/learning_options.h"
#include "core/read_number.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/scan_codes.h"
#include "platform/video.h"
#include "scoring/band_texts.h"
#include "scoring/texts.h"
#include "screen/pointer.h"
#include "screen/screen.h"

namespace {

// The page is a loop: Draw shows the conditions, one key is read, and Change applies it straight
// to LearningOptions.band. The options are saved after every accepted key, so the next drawing
// shows the new values together with a note on whether the file took them. A key that Change
// refuses ends the loop. Which preset is current is not remembered here but looked up from the
// conditions at each drawing.
constexpr std::uint8_t kPointer = 0x10;  // the preset in use

// The %g form drops needless zeros: 12.0 shows as 12, while 0.25 stays 0.25.
std::string Short(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string Off() { return Text(BandText::kValueOff); }

void Draw(const audio::BandConditions& b, const std::string& note) {
  plat::Window(1, 1, plat::kScreenCols, plat::kScreenRows);
  plat::SetTextAttr(0x07);
  plat::ClrScr();
  TextAt(2, 1, Text(BandText::kTitle), 0x0F);
  TextAt(2, 3, Text(BandText::kPresetsHead), 0x0F);
  const int current = audio::FindBandPreset(audio::BandConditionsName(b));
  // The list begins on row 4 and the next heading stands on row 11, so there is room for seven
  // presets at most.
  for (int i = 0; i < audio::kBandPresetCount; ++i) {
    if (i == current) TextAt(2, 4 + i, std::string(1, static_cast<char>(kPointer)), 0x0E);
    TextAt(4, 4 + i, std::to_string(i + 1) + "  " + PresetName(i));
  }
  TextAt(2, 11, Text(BandText::kPartsHead), 0x0F);
  // These stand in the order of the part texts from kPartNoise on, because the loop below pairs
  // label and value by index. A part added or moved here needs the same change in BandText and in
  // the count of six.
  const std::string values[] = {
      b.noise ? Text(BandText::kValueDb, {Short(b.snrDb)}) : Off(),
      b.qsbHz > 0 ? Text(BandText::kValueHz, {Short(b.qsbHz)}) : Off(),
      Text(b.flutter ? BandText::kValueOn : BandText::kValueOff),
      b.qrnLevel > 0 ? Text(BandText::kValueLevel, {std::to_string(b.qrnLevel)}) : Off(),
      b.qrmStations > 0 ? Text(BandText::kValueStations, {std::to_string(b.qrmStations)}) : Off(),
      Text(BandText::kValueHz, {std::to_string(b.bandwidthHz)}),
  };
  for (int i = 0; i < 6; ++i) {
    TextAt(4, 12 + i, Text(static_cast<BandText>(static_cast<int>(BandText::kPartNoise) + i)));
    TextAt(44, 12 + i, values[i]);
  }
  TextAt(2, 19, Text(BandText::kNowPreset, {BandConditionsLabel(b)}), 0x0F);
  TextAt(2, 21, Text(BandText::kHelp1));
  TextAt(2, 22, Text(BandText::kHelp2));
  if (!note.empty()) TextAt(2, 23, note, 0x0E);
  TextAt(1, plat::kScreenRows, " ", 0x70);
  TextAt(2, plat::kScreenRows, Text(BandText::kKeys), 0x70);
}

// Asks for a number on the prompt row; nothing when Escape left it.
std::optional<int> Ask(BandText prompt) {
  plat::Window(2, 24, plat::kScreenCols - 1, 24);
  plat::SetTextAttr(0x0F);
  plat::Write(Text(prompt));
  const std::optional<std::int16_t> n = ReadNumberOrCancel();
  // The full window comes back before the answer is looked at, so Escape leaves the screen in the
  // same state as a number does.
  plat::Window(1, 1, plat::kScreenCols, plat::kScreenRows);
  if (!n) return std::nullopt;
  return *n;
}

// Changes the conditions by the key pressed; false for a key that leaves.
bool Change(audio::BandConditions& b, std::uint8_t ch, std::uint8_t scan) {
  // Key '3' takes preset 2. All the conditions are replaced, so parts set by hand before are gone.
  if (ch >= '1' && ch < '1' + audio::kBandPresetCount) {
    b = audio::BandPresetAt(ch - '1').conditions;
    return true;
  }
  // Only an extended key has ch 0 and a scan code; any other character, Escape included, leaves
  // the page.
  if (ch != 0) return false;
  switch (scan) {
    // Escape at a prompt leaves that part as it was.
    case scan::kF1: {
      const std::optional<int> asked = Ask(BandText::kAskSnr);
      if (!asked) return true;
      const int n = *asked;
      // 99 switches the noise off and keeps the old snrDb. Any other number switches it on and is
      // held to the limits: with those the prompt names, 75 becomes 60.
      b.noise = n != 99;
      if (b.noise) b.snrDb = std::clamp<double>(n, kMinSnrDb, kMaxSnrDb);
      return true;
    }
    case scan::kF2: {
      const std::optional<int> asked = Ask(BandText::kAskQsb);
      if (!asked) return true;
      const int n = *asked;
      // The answer is in hundredths: 50 gives 0.5 Hz, 1 is raised to the minimum, and zero or less
      // turns the fading off.
      b.qsbHz = n <= 0 ? 0 : std::clamp(n / 100.0, kMinQsbHz, kMaxQsbHz);
      return true;
    }
    case scan::kF3:
      b.flutter = !b.flutter;
      return true;
    case scan::kF4:
      // Zero needs no case of its own here, since level 0 is shown as off; a negative answer also
      // ends there.
      if (const std::optional<int> n = Ask(BandText::kAskQrn)) b.qrnLevel = std::clamp(*n, 0, audio::kMaxQrnLevel);
      return true;
    case scan::kF5:
      if (const std::optional<int> n = Ask(BandText::kAskQrm)) b.qrmStations = std::clamp(*n, 0, audio::kMaxQrmStations);
      return true;
    case scan::kF6: {
      const std::optional<int> asked = Ask(BandText::kAskWidth);
      if (!asked) return true;
      const int n = *asked;
      // Zero keeps the width as it was instead of being raised to the minimum.
      if (n != 0) b.bandwidthHz = std::clamp(n, kMinBandwidthHz, kMaxBandwidthHz);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

std::string BandConditionsLabel(const audio::BandConditions& c) {
  const int preset = audio::FindBandPreset(audio::BandConditionsName(c));
  return preset >= 0 ? PresetName(preset) : Text(BandText::kNowCustom);
}

void BandConditionsPage() {
  HidePointer();
  SaveScreen();
  std::string note;
  for (;;) {
    Draw(LearningOptions.band, note);
    plat::BiosSetCursor(plat::kScreenRows, 0);
    const std::uint8_t ch = plat::ReadKey();
    // An extended key arrives as two reads, 0 and then its scan code. The second read is made only
    // after a 0, or it would wait for another key.
    const std::uint8_t scan = ch == 0 ? plat::ReadKey() : 0;
    if (!Change(LearningOptions.band, ch, scan)) break;
    std::string why;
    note = SaveLearningOptions(why) ? Text(LearnText::kSavedIn, {kOptionsFileName})
                                    : Text(LearnText::kNotSavedIn, {kOptionsFileName, why});
  }
  // Draw has changed the text attribute, so the pane's own colours are set again before the screen
  // is restored.
  plat::FlushKeys();
  plat::TextBackground(ScreenColours.paneBackground);
  plat::TextColor(ScreenColours.paneText);
  RestoreScreen();
  ShowPointer();
}
