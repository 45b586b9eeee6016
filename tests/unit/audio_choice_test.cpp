// SPDX-License-Identifier: GPL-3.0-or-later
// The value of ZELTRAN_AUDIO read into the output it names: every form the
// sound backend accepts, and the values it does not understand, which leave
// the program silent with one line for the user naming the value.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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

// ZELTRAN_AUDIO_KEEP: seconds from 0.1 to 3600, at most three decimals,
// counted exactly in samples; anything else is refused, and the line for
// the user names the value.
TEST(AudioKeep, SecondsAreReadExactlyAndEverythingElseRefused) {
  const struct {
    const char* text;
    std::int64_t samples;  // -1: refused
  } cases[] = {
      {"30", 30 * 48000},  {"0.5", 24000},      {"0.1", 4800},       {"3600", 3600LL * 48000},
      {"1.25", 60000},     {"2.005", 96240},    {"007", 7 * 48000},  {"0.099", -1},
      {"0", -1},           {"3600.001", -1},    {"3601", -1},        {"99999999999999999999", -1},
      {"", -1},            {"-5", -1},          {"5s", -1},          {" 5", -1},
      {"5.", -1},          {".5", -1},          {"1.2345", -1},      {"1e3", -1},
      {"1,5", -1},         {"5 ", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("ZELTRAN_AUDIO_KEEP=\"") + c.text + "\"");
    const std::optional<std::int64_t> got = audio::ParseKeepSeconds(c.text, 48000);
    if (c.samples < 0) {
      EXPECT_FALSE(got.has_value()) << *got;
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.samples);
    }
  }
  EXPECT_EQ(SoundLine({plat::SoundEvent::kKeepNotUnderstood, "auto", "5s", "", false}),
            "ZELTRAN_AUDIO_KEEP=5s is not a number of seconds from 0.1 to 3600: the sound server's stream stops "
            "after its usual quiet spell.");
}

}  // namespace
