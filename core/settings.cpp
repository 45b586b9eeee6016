// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings.h"

#include <algorithm>

#include "core/catalogue.h"
#include "core/message_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/line_input.h"

// Holds the settings in force and converts them to and from the byte record kept in a file. A load
// runs from file to record to state: the bytes must pass RecordComplete before they are decoded,
// and decoding ends by bounding the values. A save runs the other way, through EncodeSettings and
// a name asked at the prompt. Both work on the one global Settings, and a load that fails or is
// cancelled leaves it as it was.
SettingsState Settings;

const SettingsState& DefaultSettings() {
  static const SettingsState defaults;
  return defaults;
}

std::int16_t DeriveDotMs(std::int16_t cpm) {
  // 625 is 6250 / 10, the dot of the lowest speed kept by BoundLoadedValues; the early return also
  // keeps a zero from reaching the division.
  if (cpm <= 0) return 625;
  int q = 6250 / cpm;
  int r = 6250 % cpm;
  // At 110 cpm, q is 56 and r is 90; 180 > 110, so the dot is 57 ms. At 20 cpm, q is 312 and r is
  // 10; 20 > 20 fails, so it stays 312.
  if (2 * r > cpm) ++q;  // nearest; an exact half rounds down
  return static_cast<std::int16_t>(q);
}

namespace {

std::uint8_t KeyingComNumber(std::uint16_t port) {
  switch (port) {
    case 0x3F8: return 1;
    case 0x2F8: return 2;
    case 0x3E8: return 3;
    case 0x2E8: return 4;
    // 0 stands for a port outside the four; DecodeSettings then leaves keyingPort alone.
    default: return 0;
  }
}

void PutWord(SettingsRecord& r, std::size_t at, std::int16_t v) {
  // Words are stored high byte first, whatever the machine's own order: 600 becomes 0x02, 0x58.
  // Going through the unsigned type keeps the bit pattern of a negative value for GetWord to
  // restore.
  auto u = static_cast<std::uint16_t>(v);
  r.bytes[at] = static_cast<std::uint8_t>(u >> 8);
  r.bytes[at + 1] = static_cast<std::uint8_t>(u & 0xFF);
}

std::int16_t GetWord(const SettingsRecord& r, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(r.bytes[at] << 8 | r.bytes[at + 1]));
}

// A stored value outside what the commands allow is brought into their
// range, as the commands themselves would: a speed or tone of 0 or below
// becomes the default, anything else is clamped.  Values in range are taken
// exactly as stored.
void BoundLoadedValues(SettingsState& s) {
  if (s.cpm <= 0) s.cpm = DefaultSettings().cpm;
  else if (s.cpm < 10) s.cpm = 10;
  else if (s.cpm > 250) s.cpm = 250;
  // The dot length is not in the record, so it is derived here, after cpm has been bounded.
  s.dotMs = DeriveDotMs(s.cpm);
  if (s.toneHz <= 0) s.toneHz = DefaultSettings().toneHz;
  else if (s.toneHz < 50) s.toneHz = 50;
  else if (s.toneHz > 10000) s.toneHz = 10000;
  if (s.spacing < 0) s.spacing = 0;
  else if (s.spacing > 30) s.spacing = 30;
  // A device out of range becomes 1, not the nearest bound: 9 gives 1, not 6.
  if (s.device < 1 || s.device > 6) s.device = 1;
}

}  // namespace

SettingsRecord EncodeSettings(const SettingsState& s) {
  SettingsRecord r;
  PutWord(r, 0, s.cpm);
  PutWord(r, 2, s.toneHz);
  PutWord(r, 4, s.spacing);
  // Bit 7 marks DAC port 0x278, bit 6 the paddle, bits 3 to 5 hold controllerCom and bits 0 to 2
  // the keying port's number. The defaults give 0x12: 2 << 3 for the controller plus 2 for port
  // 0x2F8. DecodeSettings must be changed together with this layout.
  std::uint8_t flags = 0;
  if (s.dacPort == 0x278) flags |= 0x80;
  if (s.paddle) flags |= 0x40;
  flags |= static_cast<std::uint8_t>((s.controllerCom & 7) << 3);
  flags |= KeyingComNumber(s.keyingPort);
  r.bytes[6] = flags;
  r.bytes[7] = static_cast<std::uint8_t>(s.device & 0xFF);
  r.bytes[8] = 0;
  r.bytes[9] = s.hideText ? 0x00 : 0xFF;
  // The cut keeps the copy inside the 128-byte array: with n at 117 the last byte written is 11 +
  // 116 = 127.
  std::size_t n = std::min(s.characterSet.size(), kMaxSavedSetLength);
  r.bytes[10] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) r.bytes[11 + i] = static_cast<std::uint8_t>(s.characterSet[i]);
  r.size = 11 + n;
  return r;
}

bool RecordComplete(const std::uint8_t* bytes, std::size_t size) {
  // The lower bound must be tested first, as bytes[10] may be read only once 11 bytes are known to
  // exist.
  if (size < 11 || size > kMaxRecordBytes) return false;
  return size >= 11u + bytes[10];
}

void DecodeSettings(const SettingsRecord& r, SettingsState& s) {
  s.cpm = GetWord(r, 0);
  s.toneHz = GetWord(r, 2);
  s.spacing = GetWord(r, 4);
  s.device = r.bytes[7];
  std::uint8_t flags = r.bytes[6];
  s.dacPort = (flags & 0x80) ? 0x278 : 0x378;
  s.paddle = (flags & 0x40) != 0;
  s.controllerCom = static_cast<std::uint8_t>((flags >> 3) & 7);
  static constexpr std::uint16_t kKeyingPorts[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  std::uint8_t com = flags & 7;
  // A number of 0 or 5 to 7 names no port, so s keeps the one it had.
  if (com >= 1 && com <= 4) s.keyingPort = kKeyingPorts[com - 1];
  s.hideText = r.bytes[9] != 0xFF;
  std::size_t n = r.bytes[10];
  // Nothing here checks n against the array; the caller must pass a record that RecordComplete has
  // accepted.
  s.characterSet.assign(reinterpret_cast<const char*>(&r.bytes[11]), n);
  BoundLoadedValues(s);
}

bool ReadSettingsFile(const std::string& path, SettingsRecord& record) {
  auto data = plat::ReadWholeFile(path, kMaxRecordBytes);
  if (!data) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data->data());
  if (!RecordComplete(bytes, data->size())) return false;
  // The caller's record is touched only after the checks have passed, and is cleared so that no
  // bytes of earlier contents remain past the new ones.
  record = SettingsRecord{};
  std::copy(bytes, bytes + data->size(), record.bytes.begin());
  record.size = data->size();
  return true;
}

void LoadSettings() {
  SettingsRecord record;
  if (ReadSettingsFile(kSettingsFileName, record)) DecodeSettings(record, Settings);
}

namespace {
// The file named at the prompt (an empty answer names ZELTRAN.CFG);
// nothing when Escape leaves the prompt.
std::optional<std::string> AskSettingsFileName() {
  plat::WriteLn();
  plat::Write(Message(msg::kFileNamePrompt));
  std::optional<std::string> name = plat::ReadLineOrCancel(255);
  if (!name) return std::nullopt;
  return name->empty() ? std::string(kSettingsFileName) : plat::HostPath(*name);
}
}  // namespace

void LoadNamedSettings() {
  std::optional<std::string> path = AskSettingsFileName();
  if (!path) return;
  SettingsRecord record;
  if (!ReadSettingsFile(*path, record)) {
    plat::Write(Message(msg::kFileError));
    plat::WriteLn();
    return;
  }
  plat::Write("OK.");
  plat::WriteLn();
  DecodeSettings(record, Settings);
}

void SaveSettings() {
  // Measured on the full set, because EncodeSettings shortens a long one without reporting it.
  bool fits = Settings.characterSet.size() <= kMaxSavedSetLength;
  SettingsRecord record = EncodeSettings(Settings);
  std::optional<std::string> path = AskSettingsFileName();
  if (!path) return;  // Escape: nothing is saved
  // When the set does not fit, the && stops before ReplaceFile is called.
  bool ok = fits && plat::ReplaceFile(
      *path, std::string_view(reinterpret_cast<const char*>(record.bytes.data()), record.size));
  plat::WriteLn();
  if (!fits) {
    // The file holds at most 117 characters of the set; rather than cut the
    // set short the save is refused and the old file left as it was.
    plat::Write("Set over 117 characters: not saved.");
    plat::WriteLn();
  }
  plat::Write(ok ? "OK." : Message(msg::kFileError));
  plat::WriteLn();
  plat::WriteLn();
}
