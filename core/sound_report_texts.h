// SPDX-License-Identifier: GPL-3.0-or-later
// The words for what became of the sound output (plat::SoundReport): the
// start-up line when the output chosen cannot be had, and the notices of
// its loss and return during the run.  A catalogue may carry them in their
// place among the blocks of texts (core/text_blocks.h), in this order;
// whatever it does not carry is shown in the built-in English.  "%1" is the
// ZELTRAN_AUDIO value tried, "%2" the sink, device or file, "%3" the
// system's reason.
#pragma once
#include <string>

#include "core/text_blocks.h"
#include "platform/sound.h"

inline constexpr int kFirstSoundReportText = text_block::kSoundReports;

enum class SoundReportText : int {
  kNotUnderstood = kFirstSoundReportText,
  kFileNotWritable,
  kServerNotBuilt,
  kAlsaNotBuilt,
  kNoServer,
  kNoServerWithSink,
  kAlsaCannotOpen,
  kNoOutputsBuilt,
  kAutoNoServerNoAlsaBuilt,
  kAutoNoAlsaNoServerBuilt,
  kAutoNoServerNoAlsa,
  kServerGone,
  kAlsaFailed,
  kServerBack,
  kServerWentAndIsBack,
  kAlsaBack,
  kAlsaWentAndIsBack,
  kRecordingStopped,
  kEnd
};

inline constexpr int kSoundReportTextCount = static_cast<int>(SoundReportText::kEnd) - kFirstSoundReportText;
static_assert(kSoundReportTextCount == text_block::kSoundReportsCount);

// A block of its own after those: ZELTRAN_AUDIO_KEEP not understood ("%2"
// its value).
inline constexpr int kKeepNotUnderstoodText = text_block::kSoundKeep;
static_assert(text_block::kSoundKeepCount == 1);

// The line for the user, from the catalogue or in the built-in English; ""
// for kNone.
std::string SoundLine(const plat::SoundReport& report);

// The built-in English of a text, as the shipped catalogue carries it.
const char* EnglishText(SoundReportText t);
