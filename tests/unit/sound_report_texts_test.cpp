// SPDX-License-Identifier: GPL-3.0-or-later
// The words for what became of the sound output: each report the sound
// backend makes gives its line, with the value tried, the device and the
// system's reason in their places, or a catalogue's translation of it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/catalogue.h"
#include "core/sound_report_texts.h"
#include "platform/sound.h"
#include "program_fixture.h"

namespace {

using E = plat::SoundEvent;

// One row of the table: a report as the sound backend would make it, and the whole line the user
// should then read.
struct Worded {
  const char* name;
  // Filled by position: the event, the ZELTRAN_AUDIO value tried, the device or file path, the
  // system's reason, and a flag. In the rows below the flag matters for the two "back" events,
  // where true turns "is back" into "went away and is back".
  plat::SoundReport report;
  // Compared in full, so a value put in the wrong place fails as surely as a wrong word. An empty
  // string means that the report gives no line, as when sound works.
  const char* line;
};

// googletest finds this by the argument's namespace and shows the row's name in a failure; without
// it the struct would be printed as raw bytes.
void PrintTo(const Worded& c, std::ostream* os) { *os << c.name; }

// SoundLine takes its words from the catalogue loaded last, which is state shared by the whole
// process, so each case loads its own first.
class SoundLines : public ::testing::TestWithParam<Worded> {
 protected:
  // The tagged catalogue has none of the sound reports' texts, so the lines come out in the
  // built-in English. A failed load ends the case here, before its body runs.
  void SetUp() override { ASSERT_EQ(ParseCatalogue(TaggedCatalogue()).error, 0); }
};

TEST_P(SoundLines, SayWhatHappened) { EXPECT_EQ(SoundLine(GetParam().report), GetParam().line); }

// The empty prefix leaves the suite's name as plain SoundLines. Row names become test names, so
// they must be unique and hold only letters, digits and underscores. One event can have two
// wordings: kNoServer without a device says "No sound server answered", with "phones" it says "No
// sound server with a sink phones answered".
INSTANTIATE_TEST_SUITE_P(
    , SoundLines,
    ::testing::Values(
        Worded{"SoundWorks", {E::kNone, "auto", "", "", false}, ""},
        Worded{"NotUnderstood", {E::kNotUnderstood, "bogus", "", "", false},
               "ZELTRAN_AUDIO=bogus is not understood: Morse is timed but silent."},
        Worded{"FileNotWritable", {E::kFileNotWritable, "wav:/x/y.wav", "/x/y.wav", "", false},
               "Cannot write the sound file /x/y.wav: Morse is timed but silent."},
        Worded{"ServerNotBuilt", {E::kServerNotBuilt, "pulse", "", "", false},
               "This zeltran is built without the sound server output (ZELTRAN_AUDIO=pulse): Morse is timed but "
               "silent."},
        Worded{"AlsaNotBuilt", {E::kAlsaNotBuilt, "alsa:hw:0", "hw:0", "", false},
               "This zeltran is built without the ALSA output (ZELTRAN_AUDIO=alsa:hw:0): Morse is timed but silent."},
        Worded{"NoServer", {E::kNoServer, "pulse", "", "", false},
               "No sound server answered (ZELTRAN_AUDIO=pulse): Morse is timed but silent."},
        Worded{"NoServerWithTheSink", {E::kNoServer, "pulse:phones", "phones", "", false},
               "No sound server with a sink phones answered (ZELTRAN_AUDIO=pulse:phones): Morse is timed but "
               "silent."},
        Worded{"AlsaCannotOpen", {E::kAlsaCannotOpen, "alsa:hw:9", "hw:9", "", false},
               "Cannot open ALSA device hw:9 (ZELTRAN_AUDIO=alsa:hw:9): Morse is timed but silent."},
        Worded{"NoOutputsBuilt", {E::kNoOutputsBuilt, "auto", "", "", false},
               "This zeltran is built without sound outputs (ZELTRAN_AUDIO=auto): Morse is timed but silent."},
        Worded{"AutoNoServerNoAlsaBuilt", {E::kAutoNoServerNoAlsaBuilt, "auto", "", "", false},
               "No sound server answered, and this zeltran is built without ALSA (ZELTRAN_AUDIO=auto): Morse is "
               "timed but silent."},
        Worded{"AutoNoAlsaNoServerBuilt", {E::kAutoNoAlsaNoServerBuilt, "auto", "default", "", false},
               "Cannot open ALSA device default, and this zeltran is built without the sound server output "
               "(ZELTRAN_AUDIO=auto): Morse is timed but silent."},
        Worded{"AutoNoServerNoAlsa", {E::kAutoNoServerNoAlsa, "auto", "default", "", false},
               "No sound server answered and ALSA device default cannot be opened (ZELTRAN_AUDIO=auto): Morse is "
               "timed but silent."},
        Worded{"ServerGone", {E::kServerGone, "pulse", "", "", false},
               "The sound server has gone (ZELTRAN_AUDIO=pulse): Morse is timed but silent until it is back."},
        Worded{"AlsaFailed", {E::kAlsaFailed, "auto", "default", "", false},
               "ALSA device default has failed (ZELTRAN_AUDIO=auto): Morse is timed but silent until it is back."},
        Worded{"ServerBack", {E::kServerBack, "pulse", "", "", false},
               "The sound server is back (ZELTRAN_AUDIO=pulse): sound resumes."},
        Worded{"ServerBackBeforeItsLossWasTold", {E::kServerBack, "pulse", "", "", true},
               "The sound server went away and is back (ZELTRAN_AUDIO=pulse): sound resumes."},
        Worded{"AlsaBack", {E::kAlsaBack, "alsa:pulse", "pulse", "", false},
               "ALSA device pulse is back (ZELTRAN_AUDIO=alsa:pulse): sound resumes."},
        Worded{"AlsaBackBeforeItsLossWasTold", {E::kAlsaBack, "alsa:pulse", "pulse", "", true},
               "ALSA device pulse went away and is back (ZELTRAN_AUDIO=alsa:pulse): sound resumes."},
        Worded{"RecordingStopped", {E::kRecordingStopped, "", "/t/m.wav", "No space left on device", false},
               "Cannot write the sound file /t/m.wav (No space left on device): the recording ends here and the "
               "file keeps what was written."}),
    [](const auto& p) { return std::string(p.param.name); });

// A catalogue that carries the texts gives its own words, the values in
// the places it puts them.
TEST(SoundLinesInTranslation, TakeTheCataloguesWordsAndPlaces) {
  std::string catalogue = TaggedCatalogue();
  // A message's number is its line's place in the catalogue, so the numbers between need filler
  // lines. If the tagged part ended at 100 and the reports began at 103, this would add <101> and
  // <102>.
  for (int n = kMessageCount + 1; n < kFirstSoundReportText; ++n) catalogue += "<" + std::to_string(n) + ">\r\n";
  catalogue += "%1: ZELTRAN_AUDIO unbekannt.\r\n";   // not understood
  // %2 is the path alone; %1, here "wav:/a.wav", is left out, and a text need not use every value.
  catalogue += "Datei %2 nicht schreibbar.\r\n";     // the file cannot be written
  // The catalogue stops after two of the reports' texts and must still load without error.
  ASSERT_EQ(ParseCatalogue(catalogue).error, 0);
  // The value opens this line, though the English has it after "ZELTRAN_AUDIO=": the text decides
  // the place.
  EXPECT_EQ(SoundLine({E::kNotUnderstood, "bogus", "", "", false}), "bogus: ZELTRAN_AUDIO unbekannt.");
  EXPECT_EQ(SoundLine({E::kFileNotWritable, "wav:/a.wav", "/a.wav", "", false}), "Datei /a.wav nicht schreibbar.");
  // The texts it does not carry stay in English.
  EXPECT_EQ(SoundLine({E::kServerBack, "pulse", "", "", false}),
            "The sound server is back (ZELTRAN_AUDIO=pulse): sound resumes.");
  // Puts the tagged catalogue back, so that the German lines do not stay loaded for tests that run
  // later in the same process.
  ASSERT_EQ(ParseCatalogue(TaggedCatalogue()).error, 0);
}

}  // namespace
