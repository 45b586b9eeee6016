// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sound_report_texts.h"

#include <initializer_list>
#include <iterator>

#include "core/catalogue.h"

namespace {

// Turns a report about the sound output into the line shown to the user. SoundLine deals with two
// events itself and passes the others through TextOf, which picks the text, and Text, which asks
// the catalogue for it with the built-in English alongside. The entries here must stand in the
// order of SoundReportText, since EnglishText finds them by their distance from the first number.
// The report's tried, target and cause are handed over in that order, for %1, %2 and %3.
constexpr const char* kEnglish[] = {
    "ZELTRAN_AUDIO=%1 is not understood: Morse is timed but silent.",
    "Cannot write the sound file %2: Morse is timed but silent.",
    "This zeltran is built without the sound server output (ZELTRAN_AUDIO=%1): Morse is timed but silent.",
    "This zeltran is built without the ALSA output (ZELTRAN_AUDIO=%1): Morse is timed but silent.",
    "No sound server answered (ZELTRAN_AUDIO=%1): Morse is timed but silent.",
    "No sound server with a sink %2 answered (ZELTRAN_AUDIO=%1): Morse is timed but silent.",
    "Cannot open ALSA device %2 (ZELTRAN_AUDIO=%1): Morse is timed but silent.",
    "This zeltran is built without sound outputs (ZELTRAN_AUDIO=%1): Morse is timed but silent.",
    "No sound server answered, and this zeltran is built without ALSA (ZELTRAN_AUDIO=%1): Morse is timed but "
    "silent.",
    "Cannot open ALSA device default, and this zeltran is built without the sound server output "
    "(ZELTRAN_AUDIO=%1): Morse is timed but silent.",
    "No sound server answered and ALSA device default cannot be opened (ZELTRAN_AUDIO=%1): Morse is timed but "
    "silent.",
    "The sound server has gone (ZELTRAN_AUDIO=%1): Morse is timed but silent until it is back.",
    "ALSA device %2 has failed (ZELTRAN_AUDIO=%1): Morse is timed but silent until it is back.",
    "The sound server is back (ZELTRAN_AUDIO=%1): sound resumes.",
    "The sound server went away and is back (ZELTRAN_AUDIO=%1): sound resumes.",
    "ALSA device %2 is back (ZELTRAN_AUDIO=%1): sound resumes.",
    "ALSA device %2 went away and is back (ZELTRAN_AUDIO=%1): sound resumes.",
    "Cannot write the sound file %2 (%3): the recording ends here and the file keeps what was written.",
};

// Catches a missing or extra entry, and also a forgotten comma, which would join two literals into
// one. It cannot catch two entries in the wrong order.
static_assert(std::size(kEnglish) == static_cast<std::size_t>(kSoundReportTextCount));

std::string Text(SoundReportText t, std::initializer_list<std::string> values) {
  // The number and the English both come from t, so the catalogue's text and the built-in one
  // always belong to the same message.
  return CatalogueText(static_cast<int>(t), EnglishText(t), values);
}

SoundReportText TextOf(const plat::SoundReport& r) {
  using E = plat::SoundEvent;
  using T = SoundReportText;
  switch (r.event) {
    // SoundLine returns before this for kNone; the case only completes the switch.
    case E::kNone:
    case E::kNotUnderstood: return T::kNotUnderstood;
    case E::kFileNotWritable: return T::kFileNotWritable;
    case E::kServerNotBuilt: return T::kServerNotBuilt;
    case E::kAlsaNotBuilt: return T::kAlsaNotBuilt;
    // The wording with %2 is used only when there is a target to put in it.
    case E::kNoServer: return r.target.empty() ? T::kNoServer : T::kNoServerWithSink;
    case E::kAlsaCannotOpen: return T::kAlsaCannotOpen;
    case E::kNoOutputsBuilt: return T::kNoOutputsBuilt;
    case E::kAutoNoServerNoAlsaBuilt: return T::kAutoNoServerNoAlsaBuilt;
    case E::kAutoNoAlsaNoServerBuilt: return T::kAutoNoAlsaNoServerBuilt;
    case E::kAutoNoServerNoAlsa: return T::kAutoNoServerNoAlsa;
    case E::kServerGone: return T::kServerGone;
    case E::kAlsaFailed: return T::kAlsaFailed;
    // With unseen set, the wording tells of the loss as well as the return; otherwise it tells of
    // the return alone.
    case E::kServerBack: return r.unseen ? T::kServerWentAndIsBack : T::kServerBack;
    case E::kAlsaBack: return r.unseen ? T::kAlsaWentAndIsBack : T::kAlsaBack;
    case E::kRecordingStopped: return T::kRecordingStopped;
    case E::kKeepNotUnderstood: break;  // a block of its own (SoundLine)
  }
  // Reached by the break above, or by a value that matches none of the cases.
  return T::kNotUnderstood;
}

}  // namespace

const char* EnglishText(SoundReportText t) {
  // The numbers count on from the earlier text blocks, which puts the first at 336; kNoServer is
  // 340 and so gives entry 4.
  int i = static_cast<int>(t) - kFirstSoundReportText;
  // A number outside the block, such as kEnd with index 18, gives an empty string instead of a
  // read past the table.
  return i >= 0 && i < kSoundReportTextCount ? kEnglish[i] : "";
}

std::string SoundLine(const plat::SoundReport& report) {
  if (report.event == plat::SoundEvent::kNone) return "";
  // This text is number 354, a block of its own just past the table, so EnglishText has no entry
  // for it and its English is given here.
  if (report.event == plat::SoundEvent::kKeepNotUnderstood)
    return CatalogueText(kKeepNotUnderstoodText,
                         "ZELTRAN_AUDIO_KEEP=%2 is not a number of seconds from 0.1 to 3600: the sound server's "
                         "stream stops after its usual quiet spell.",
                         {report.tried, report.target, report.cause});
  return Text(TextOf(report), {report.tried, report.target, report.cause});
}
