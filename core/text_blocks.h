// SPDX-License-Identifier: GPL-3.0-or-later
// Where each block of the program's texts after the catalogue's seventy
// messages begins.  A catalogue's lines after message 70 are these blocks'
// texts, in this order, so a block is only ever added at the end: moving
// one, or growing one in the middle, would shift every translation after
// it.  Each block takes its first number from here and checks its own
// count against the one given here, whichever layer it lives in.
#pragma once

namespace text_block {

inline constexpr int kLearner = 71;  // scoring/texts.h: the learner's screens
inline constexpr int kLearnerCount = 57;
inline constexpr int kRender = kLearner + kLearnerCount;  // render/render_texts.h
inline constexpr int kRenderCount = 28;
inline constexpr int kSound = kRender + kRenderCount;  // scoring/sound_texts.h: what the learner hears
inline constexpr int kSoundCount = 20;
inline constexpr int kArguments = kSound + kSoundCount;  // render/argument_texts.h
inline constexpr int kArgumentsCount = 3;
inline constexpr int kNotices = kArguments + kArgumentsCount;  // training/notice_texts.h
inline constexpr int kNoticesCount = 7;
inline constexpr int kCoach = kNotices + kNoticesCount;  // coach/coach_texts.h: the sending coach, the keyer
inline constexpr int kCoachCount = 56;
inline constexpr int kPath = kCoach + kCoachCount;  // scoring/path_texts.h: the learner's path
inline constexpr int kPathCount = 27;
inline constexpr int kHostLink = kPath + kPathCount;  // app/host_link_texts.h: the links of logging programs
inline constexpr int kHostLinkCount = 5;
inline constexpr int kBand = kHostLink + kHostLinkCount;  // scoring/band_texts.h: band conditions
inline constexpr int kBandCount = 39;
inline constexpr int kCopy = kBand + kBandCount;  // scoring/copy_texts.h: calls, words and QSOs
inline constexpr int kCopyCount = 23;
inline constexpr int kSoundReports = kCopy + kCopyCount;  // core/sound_report_texts.h: the sound output
inline constexpr int kSoundReportsCount = 18;
inline constexpr int kSoundKeep = kSoundReports + kSoundReportsCount;  // core/sound_report_texts.h: ZELTRAN_AUDIO_KEEP
inline constexpr int kSoundKeepCount = 1;

// One past the last text of the last block.
inline constexpr int kEnd = kSoundKeep + kSoundKeepCount;

}  // namespace text_block
