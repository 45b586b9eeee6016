// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files of any content: only complete records are taken, and a
// taken record always leaves settings the program can run with and that
// save and load back to themselves.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!RecordComplete(data, size)) return 0;
  SettingsRecord r;
  std::memcpy(r.bytes.data(), data, size);
  r.size = size;
  SettingsState s;
  DecodeSettings(r, s);
  if (s.cpm < 10 || s.cpm > 250 || s.dotMs != DeriveDotMs(s.cpm)) std::abort();
  if (s.toneHz < 50 || s.toneHz > 10000 || s.spacing < 0 || s.spacing > 30) std::abort();
  if (s.device < 1 || s.device > 6) std::abort();
  if (s.characterSet.size() != data[10]) std::abort();
  SettingsRecord again = EncodeSettings(s);
  SettingsState back;
  DecodeSettings(again, back);
  SettingsRecord third = EncodeSettings(back);
  if (again.size != third.size || std::memcmp(again.bytes.data(), third.bytes.data(), again.size))
    std::abort();
  return 0;
}
