// What the last random-group run, replay or group file played sent of its
// text (the preamble left out), kept for checking the learner's copy.
#pragma once
#include <cstdint>
#include <string>

// A new run or playback starts with nothing sent.
void ForgetSentText();
// One byte sent as part of the text.
void NoteSent(std::uint8_t ch);
const std::string& SentText();
