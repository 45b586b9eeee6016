// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the user can adjust, and the binary settings file.
#pragma once
#include <array>
#include <cstdint>
#include <string>

constexpr const char* kStandardSet = "abcdefghijklmnopqrstuvwxyz1234567890?!/=";

// Dot length in ms for a speed: 6250 / cpm rounded to the nearest, exact
// halves down.  A speed of 0 or below has no dot length: it is taken as the
// slowest speed the commands allow, so no wait ever becomes endless.
std::int16_t DeriveDotMs(std::int16_t cpm);

// The initial values below are the settings' defaults, written here alone:
// the start-up takes them (see DefaultSettings), and a speed or tone of 0,
// typed or stored, falls back to them.
struct SettingsState {
  std::int16_t cpm = 60;                  // characters per minute
  std::int16_t dotMs = DeriveDotMs(cpm);  // set again with every change of cpm
  std::int16_t toneHz = 600;
  std::int16_t spacing = 0;  // extra silence after each character, in dots
  std::int16_t device = 1;   // output device 1..6
  std::uint16_t dacPort = 0x378;
  std::uint16_t keyingPort = 0x2F8;
  std::uint8_t controllerCom = 2;
  bool paddle = false;
  bool hideText = true;
  std::string characterSet = kStandardSet;
};

extern SettingsState Settings;

// The defaults, one record for the whole run.
const SettingsState& DefaultSettings();

constexpr std::size_t kMaxRecordBytes = 128;
constexpr std::size_t kMaxSavedSetLength = kMaxRecordBytes - 11;  // 117
constexpr const char* kSettingsFileName = "ZELTRAN.CFG";

// The contents of a settings file: 11 + n bytes, n the length of the set.
struct SettingsRecord {
  std::array<std::uint8_t, kMaxRecordBytes> bytes{};
  std::size_t size = 0;
};

// The record of the current settings.  A set longer than 117 characters
// does not fit: only its first 117 are stored (see SaveSettings).
SettingsRecord EncodeSettings(const SettingsState& s);

// Whether a file's bytes form a complete record: at least 11 bytes, at most
// 128, and exactly 11 + n.
bool RecordComplete(const std::uint8_t* bytes, std::size_t size);

// Changes s from a complete record.
void DecodeSettings(const SettingsRecord& record, SettingsState& s);

// The silent load of ZELTRAN.CFG at start-up.
void LoadSettings();
// Ctrl-F10 and Alt-F10.
void LoadNamedSettings();
void SaveSettings();

// Reads a settings file into a record; false if it cannot be read or is
// not a complete record.
bool ReadSettingsFile(const std::string& path, SettingsRecord& record);
