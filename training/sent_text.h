// SPDX-License-Identifier: GPL-3.0-or-later
// What the last random-group run, replay or group file played sent of its
// text (the preamble left out), kept for checking the learner's copy.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// What the text sent was: a run of random groups (F6, or its replay), a
// group file played, or anything else.
enum class SentMaterial : std::uint8_t { kGroups, kFile, kText };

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

// What the last run or playback sent, and for random groups the character
// set they were drawn from (empty when it is not known: the run log of an
// earlier session).  A new run or playback says it after ForgetSentText.
void NoteSentMaterial(SentMaterial material, std::string set = {});
SentMaterial SentTextMaterial();
const std::string& SentGroupSet();
// What a run of calls, words or a QSO sent, for the progress history
// ("calls", "words", "qso"); empty for everything else, which the material
// above tells.  A new run or playback forgets it.
void NoteRunMaterial(const std::string& material);
const std::string& RunMaterial();
