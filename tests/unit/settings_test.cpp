// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "morse/tone_output.h"
#include "program_fixture.h"

namespace {

// Only the first `size` bytes are compared, so whatever the fixed array holds beyond the record's
// end cannot fail a test.
std::vector<std::uint8_t> Bytes(const SettingsRecord& r) {
  return std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.begin() + static_cast<long>(r.size));
}

// The dot is 6250 / cpm in ms: 60 gives 104.17 and so 104, while the exact halves 312.5 (20 cpm)
// and 62.5 (100 cpm) go down to 312 and 62.
TEST(DeriveDotMs, RoundsToTheNearestWithExactHalvesDown) {
  const std::pair<int, int> cases[] = {{10, 625}, {20, 312}, {50, 125}, {60, 104},
                                       {100, 62}, {125, 50}, {250, 25}, {65, 96}};
  for (auto [cpm, dot] : cases)
    EXPECT_EQ(DeriveDotMs(static_cast<std::int16_t>(cpm)), dot) << cpm << " cpm";
}

// 625 ms is also the dot of 10 cpm, so zero and negative speeds need no division.
TEST(DeriveDotMs, ASpeedWithoutDotLengthGivesTheSlowestDot) {
  EXPECT_EQ(DeriveDotMs(0), 625);
  EXPECT_EQ(DeriveDotMs(-5), 625);
}

// The Morse engine's start step puts back the defaults it owns, the dot
// length among them: never one that does not belong to the speed.
TEST(StartValues, TheEngineStartStepLeavesTheDefaultsAndADotOfTheSpeed) {
  // `Settings` is global and outlives each test, so it is put back to the defaults before single
  // fields are spoiled.
  Settings = SettingsState{};
  Settings.dacPort = 0x278;
  Settings.keyingPort = 0x3F8;
  Settings.toneHz = 1234;
  // No tested speed has a 7 ms dot; if the start step left this field alone, the comparison with
  // the derived dot below would fail.
  Settings.dotMs = 7;
  InitMorseEngine();
  const SettingsState& defaults = DefaultSettings();
  EXPECT_EQ(Settings.dacPort, 0x378);
  EXPECT_EQ(Settings.keyingPort, 0x2F8);
  EXPECT_EQ(Settings.toneHz, 600);
  EXPECT_EQ(Settings.cpm, defaults.cpm);
  EXPECT_EQ(Settings.dotMs, DeriveDotMs(Settings.cpm));
  EXPECT_EQ(defaults.dotMs, 104);
}

// The record is 11 fixed bytes and then the character set, whose length is the last fixed byte:
// 0x28 is 40, and 11 + 40 = 51.
TEST(SettingsRecordTest, DefaultsGiveThe51ByteFileAndReadBackUnchanged) {
  SettingsState defaults;
  SettingsRecord r = EncodeSettings(defaults);
  // In order: speed 0x003C = 60, tone 0x0258 = 600, spacing 0, then the port flags 0x12 and device
  // 1. The dot length is not stored.
  std::vector<std::uint8_t> expected = {0x00, 0x3C, 0x02, 0x58, 0x00, 0x00,
                                        0x12, 0x01, 0x00, 0x00, 0x28};
  for (char c : std::string(kStandardSet)) expected.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(Bytes(r), expected);
  EXPECT_EQ(r.size, 51u);

  SettingsState loaded;
  // These differ from the defaults so that a field the decoder skipped would show; the 104 ms dot
  // must come from the stored 60 cpm.
  loaded.cpm = 99;
  loaded.characterSet = "zz";
  loaded.hideText = false;
  DecodeSettings(r, loaded);
  EXPECT_EQ(Bytes(EncodeSettings(loaded)), expected);
  EXPECT_EQ(loaded.dotMs, 104);
  EXPECT_TRUE(loaded.hideText);
}

TEST(SettingsRecordTest, WordsAreStoredHighByteFirst) {
  SettingsState s;
  s.cpm = 250;
  s.toneHz = 10000;
  s.spacing = 30;
  auto b = Bytes(EncodeSettings(s));
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0xFA);
  EXPECT_EQ(b[2], 0x27);
  EXPECT_EQ(b[3], 0x10);
  EXPECT_EQ(b[4], 0x00);
  EXPECT_EQ(b[5], 0x1E);
}

// Bit 7 is set for DAC port 278h and bit 6 for the paddle; bits 3 to 5 hold the controller's COM
// number and bits 0 to 2 the keying number, 1 to 4 for 3F8h, 2F8h, 3E8h and 2E8h. So 0xDC is 80h +
// 40h + 3 * 8 + 4: 278h, paddle on, COM 3, 2E8h.
TEST(SettingsRecordTest, PortFlagsWrittenFromTheSettings) {
  struct Case {
    std::uint16_t dac, keying;
    std::uint8_t com;
    bool paddle;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {0x378, 0x2F8, 2, false, 0x12}, {0x278, 0x2F8, 2, false, 0x92}, {0x378, 0x3F8, 1, true, 0x49},
      {0x378, 0x3E8, 4, false, 0x23}, {0x278, 0x2E8, 3, true, 0xDC},
  };
  for (const Case& c : cases) {
    SettingsState s;
    s.dacPort = c.dac;
    s.keyingPort = c.keying;
    s.controllerCom = c.com;
    s.paddle = c.paddle;
    EXPECT_EQ(EncodeSettings(s).bytes[6], c.flags) << std::hex << c.flags;
  }
}

// The COM number is taken as stored, even 0 or 7, unlike the keying number, which changes the port
// only from 1 to 4. 0x38 is 7 * 8 + 0: COM 7, and the keying port stays as it was.
TEST(SettingsRecordTest, PortFlagsReadIntoTheSettings) {
  struct Case {
    std::uint8_t flags;
    std::uint16_t dac, keying;
    std::uint8_t com;
    bool paddle;
  };
  // The keying port starts at 3E8h; keying numbers 0, 5, 6 and 7 keep it.
  const Case cases[] = {
      {0x12, 0x378, 0x2F8, 2, false}, {0x91, 0x278, 0x3F8, 2, false}, {0x44, 0x378, 0x2E8, 0, true},
      {0x38, 0x378, 0x3E8, 7, false}, {0x15, 0x378, 0x3E8, 2, false}, {0x16, 0x378, 0x3E8, 2, false},
      {0x17, 0x378, 0x3E8, 2, false}, {0xFB, 0x278, 0x3E8, 7, true},
  };
  for (const Case& c : cases) {
    SettingsState s;
    s.keyingPort = 0x3E8;
    // Only the flags byte is replaced, so the rest of the record stays valid.
    SettingsRecord r = EncodeSettings(SettingsState{});
    r.bytes[6] = c.flags;
    DecodeSettings(r, s);
    EXPECT_EQ(s.dacPort, c.dac) << std::hex << int(c.flags);
    EXPECT_EQ(s.keyingPort, c.keying) << std::hex << int(c.flags);
    EXPECT_EQ(s.controllerCom, c.com) << std::hex << int(c.flags);
    EXPECT_EQ(s.paddle, c.paddle) << std::hex << int(c.flags);
  }
}

// Byte 9 holds the flag, and a set low or high bit is not enough: 0x01, 0x7F and 0xFE still leave
// the text hidden.
TEST(SettingsRecordTest, OnlyFFTurnsHiddenTextOff) {
  for (int v : {0x00, 0x01, 0x7F, 0xFE, 0xFF}) {
    SettingsRecord r = EncodeSettings(SettingsState{});
    r.bytes[9] = static_cast<std::uint8_t>(v);
    SettingsState s;
    DecodeSettings(r, s);
    EXPECT_EQ(s.hideText, v != 0xFF) << v;
  }
}

TEST(SettingsRecordTest, EmptyCharacterSetSavedAsZeroLength) {
  SettingsState s;
  s.characterSet.clear();
  SettingsRecord r = EncodeSettings(s);
  EXPECT_EQ(r.size, 11u);
  EXPECT_EQ(r.bytes[10], 0);
  // `back` starts with the standard set, so a zero length has to empty the set and not just leave
  // it.
  SettingsState back;
  DecodeSettings(r, back);
  EXPECT_EQ(back.characterSet, "");
}

TEST(SettingsRecordTest, CompleteRecordsOnly) {
  std::vector<std::uint8_t> rec = Bytes(EncodeSettings(SettingsState{}));  // 51 bytes, n = 40
  EXPECT_TRUE(RecordComplete(rec.data(), rec.size()));
  EXPECT_FALSE(RecordComplete(rec.data(), 50));  // shorter than 11 + n
  EXPECT_FALSE(RecordComplete(rec.data(), 10));  // no length byte
  // The length byte still says 40, which these 129 bytes would satisfy, so it is the total size
  // that is refused.
  rec.resize(129, 0);
  EXPECT_FALSE(RecordComplete(rec.data(), 129));  // larger than any record
}

// A speed or tone of zero or less gives the default, not the lower limit: -300 cpm becomes 60, but
// 5 becomes 10. Spacing is clamped to 0 to 30, and a device outside 1 to 6 becomes 1. The dot
// follows the corrected speed: 5 cpm gives 625 ms, not 1250.
TEST(SettingsRecordTest, OutOfRangeValuesAreBroughtIntoRange) {
  struct Case {
    std::int16_t cpm, tone, spacing;
    std::uint8_t device;
    std::int16_t cpmOut, dotOut, toneOut, spacingOut, deviceOut;
  };
  const Case cases[] = {
      {0, 0, -1, 0, 60, 104, 600, 0, 1},
      {-300, -5, 31, 7, 60, 104, 600, 30, 1},
      {5, 20, 200, 200, 10, 625, 50, 30, 1},
      {30000, 20000, 3, 6, 250, 25, 10000, 3, 6},
      {125, 1234, 7, 5, 125, 50, 1234, 7, 5},  // in range: taken as stored
  };
  for (const Case& c : cases) {
    SettingsState in;
    in.cpm = c.cpm;
    in.toneHz = c.tone;
    in.spacing = c.spacing;
    SettingsRecord r = EncodeSettings(in);
    // The device is set in the record itself, past the encoder, so that the decoder meets exactly
    // this byte.
    r.bytes[7] = c.device;
    SettingsState s;
    DecodeSettings(r, s);
    EXPECT_EQ(s.cpm, c.cpmOut) << c.cpm;
    EXPECT_EQ(s.dotMs, c.dotOut) << c.cpm;
    EXPECT_EQ(s.toneHz, c.toneOut) << c.tone;
    EXPECT_EQ(s.spacing, c.spacingOut) << c.spacing;
    EXPECT_EQ(s.device, c.deviceOut) << int(c.device);
  }
}

class SettingsFiles : public ScratchFolder {};

TEST_F(SettingsFiles, ReadRefusesIncompleteAndOversizedFiles) {
  SettingsRecord r;
  // The length is given because the record begins with a zero byte, at which a plain C string
  // would end. The temporary record lives until the end of this statement, by which time its bytes
  // are copied.
  std::string good(reinterpret_cast<const char*>(EncodeSettings(SettingsState{}).bytes.data()), 51);
  WriteFileBytes(dir_ / "good", good);
  WriteFileBytes(dir_ / "short", good.substr(0, 30));
  WriteFileBytes(dir_ / "long", good + std::string(100, 'x'));
  WriteFileBytes(dir_ / "trailing", good + "xyz");
  EXPECT_TRUE(ReadSettingsFile("good", r));
  EXPECT_FALSE(ReadSettingsFile("short", r));
  EXPECT_FALSE(ReadSettingsFile("long", r));
  // Extra bytes alone do not spoil a file: 54 bytes pass, while the 151 of "long" are too many.
  // The last name, ".", is a folder and must fail like a missing file.
  EXPECT_TRUE(ReadSettingsFile("trailing", r));
  EXPECT_FALSE(ReadSettingsFile("missing", r));
  EXPECT_FALSE(ReadSettingsFile(".", r));
}

}  // namespace
