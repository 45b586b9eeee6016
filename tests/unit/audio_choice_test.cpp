// SPDX-License-Identifier: GPL-3.0-or-later
// The value of ZELTRAN_AUDIO read into the output it names: every form the
// sound backend accepts, and the values it does not understand, which leave
// the program silent with one line for the user naming the value.
#include <gtest/gtest.h>

#include <string>

#include "core/sound_report_texts.h"
#include "platform/audio/audio_choice.h"
#include "platform/sound.h"

namespace {

using audio::AudioOutput;

const char* Name(AudioOutput o) {
  switch (o) {
    case AudioOutput::Auto: return "Auto";
    case AudioOutput::Pulse: return "Pulse";
    case AudioOutput::Alsa: return "Alsa";
    case AudioOutput::Wav: return "Wav";
    case AudioOutput::None: return "None";
  }
  return "?";
}

TEST(AudioChoice, EveryFormUnderstoodNamesItsOutputAndTarget) {
  const struct {
    const char* text;
    AudioOutput output;
    const char* target;
    const char* tried;
  } cases[] = {
      {"", AudioOutput::Auto, "", "auto"},  // unset
      {"auto", AudioOutput::Auto, "", "auto"},
      {"none", AudioOutput::None, "", "none"},
      {"pulse", AudioOutput::Pulse, "", "pulse"},
      {"pulse:", AudioOutput::Pulse, "", "pulse:"},  // the server's default sink
      {"pulse:headphones", AudioOutput::Pulse, "headphones", "pulse:headphones"},
      {"pulse:alsa_output.pci-0000:00:1f.3.analog-stereo", AudioOutput::Pulse,
       "alsa_output.pci-0000:00:1f.3.analog-stereo", "pulse:alsa_output.pci-0000:00:1f.3.analog-stereo"},
      {"alsa:default", AudioOutput::Alsa, "default", "alsa:default"},
      {"alsa:hw:1,0", AudioOutput::Alsa, "hw:1,0", "alsa:hw:1,0"},
      {"alsa:pulse", AudioOutput::Alsa, "pulse", "alsa:pulse"},
      {"alsa:", AudioOutput::Alsa, "", "alsa:"},  // names no PCM: opening it fails
      {"wav:session.wav", AudioOutput::Wav, "session.wav", "wav:session.wav"},
      {"wav:/tmp/a b/none.wav", AudioOutput::Wav, "/tmp/a b/none.wav", "wav:/tmp/a b/none.wav"},
      {"wav:pulse:x", AudioOutput::Wav, "pulse:x", "wav:pulse:x"},
      {"wav:", AudioOutput::Wav, "", "wav:"},  // names no file: writing it fails
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("ZELTRAN_AUDIO=\"") + c.text + "\"");
    const audio::AudioChoice got = audio::ParseAudioChoice(c.text);
    EXPECT_STREQ(Name(got.output), Name(c.output));
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.tried, c.tried);
    EXPECT_TRUE(got.understood);
  }
}

TEST(AudioChoice, AValueNotUnderstoodIsSilenceWithALineNamingIt) {
  // Only the exact words and prefixes count: no other case, no spaces, no
  // output without its colon where it needs a device or a path.
  const char* const cases[] = {"bogus", "alsa",  "wav",        "Pulse",  "NONE",  "Auto", " none",
                               "none ", "pulsex", "pulse;sink", "auto:x", "none:", "oss",  "alsa=default"};
  for (const char* text : cases) {
    SCOPED_TRACE(std::string("ZELTRAN_AUDIO=\"") + text + "\"");
    const audio::AudioChoice got = audio::ParseAudioChoice(text);
    EXPECT_STREQ(Name(got.output), Name(AudioOutput::None));
    EXPECT_EQ(got.target, "");
    EXPECT_EQ(got.tried, text);
    EXPECT_FALSE(got.understood);
    EXPECT_EQ(SoundLine({plat::SoundEvent::kNotUnderstood, got.tried, got.target, "", false}),
              std::string("ZELTRAN_AUDIO=") + text + " is not understood: Morse is timed but silent.");
  }
}

}  // namespace
