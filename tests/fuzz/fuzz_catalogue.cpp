// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue files of any content: the loader either reads all 70 messages
// or reports error 100, and never keeps a message over 255 characters.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CatalogueResult r = ParseCatalogue(std::string_view(reinterpret_cast<const char*>(data), size));
  if (r.error != 0 && r.error != 100) std::abort();
  for (int i = 1; i <= kMessageCount; ++i)
    if (Message(i).size() > kMessageMaxLen) std::abort();
  return 0;
}
