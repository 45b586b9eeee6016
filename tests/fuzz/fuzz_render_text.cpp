// SPDX-License-Identifier: GPL-3.0-or-later
// Text files of any content for the render mode, read both ways: either
// refused at a byte that is there, or made into words of bytes that sound,
// one space between two words and none at either end; and the texts of a
// catalogue of any content never exceed a message's length.  Read in
// pieces, a text gives what it gives whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/catalogue.h"
#include "render/render_texts.h"
#include "render/text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  for (TextEncoding enc : {TextEncoding::Utf8, TextEncoding::Cp437}) {
    PreparedText t = PrepareText(in, enc);
    if (t.error != PreparedText::kNone) {
      if (t.errorOffset >= size || static_cast<std::uint8_t>(in[t.errorOffset]) != t.errorByte) std::abort();
      if (!t.send.empty()) std::abort();
      continue;
    }
    if (!t.send.empty() && (t.send.front() == ' ' || t.send.back() == ' ')) std::abort();
    for (std::size_t i = 0; i < t.send.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(t.send[i]);
      if (b == ' ' ? t.send[i - 1] == ' ' : !HasMorseCode(b)) std::abort();
    }
  }
  // Read in pieces (their size from the first byte), the same as whole.
  if (size > 0) {
    const std::size_t piece = static_cast<std::uint8_t>(in[0]) % 9 + 1;
    for (TextEncoding enc : {TextEncoding::Utf8, TextEncoding::Cp437}) {
      const PreparedText whole = PrepareText(in, enc);
      TextReading r;
      r.encoding = enc;
      std::string send;
      for (std::size_t at = 0; at < size; at += piece) TakeText(r, in.substr(at, piece), send);
      EndText(r, send);
      if (r.result.error != whole.error || r.result.errorOffset != whole.errorOffset ||
          r.result.skipped != whole.skipped || r.result.skippedCount != whole.skippedCount)
        std::abort();
      if (whole.error == PreparedText::kNone && send != whole.send) std::abort();
    }
  }
  LoadRenderTexts(in);
  for (int n = kTextCannotReadInput; n <= kTextLast; ++n)
    if (Text(n).size() > 3 * kMessageMaxLen) std::abort();  // UTF-8 of at most 255 bytes of code page 437
  return 0;
}
