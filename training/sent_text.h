// What the last random-group run, replay or group file played sent of its
// text (the preamble left out), kept for checking the learner's copy.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Nothing played yet: the state at start-up.
void ResetSentText();
// A new run or playback starts with nothing sent.
void ForgetSentText();
// One byte sent as part of the text.
void NoteSent(std::uint8_t ch);
const std::string& SentText();
// The band conditions it was heard in ("clean" unless a run noted others).
void NoteConditions(std::string_view name);
const std::string& SentConditions();
// True once a run or playback has begun in this session (what it sent may
// still be empty, when it was stopped in the preamble or its file failed).
bool AnythingPlayed();
