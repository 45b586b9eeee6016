// What the last random-group run, replay or group file played sent of its
// text (the preamble left out), kept for checking the learner's copy.
#pragma once
#include <cstdint>
#include <string>

// Nothing played yet: the state at start-up.
void ResetSentText();
// A new run or playback starts with nothing sent.
void ForgetSentText();
// One byte sent as part of the text.
void NoteSent(std::uint8_t ch);
const std::string& SentText();
// True once a run or playback has begun in this session (what it sent may
// still be empty, when it was stopped in the preamble or its file failed).
bool AnythingPlayed();

// What the text sent was, for the progress history: "" for random groups,
// a replay and a group file; "words" or "qso" for those runs.  A new run
// or playback forgets it.
void SetSentMaterial(const std::string& material);
const std::string& SentMaterial();
