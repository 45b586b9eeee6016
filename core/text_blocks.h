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
inline constexpr int kSoundReports = kNotices + kNoticesCount;  // core/sound_report_texts.h
inline constexpr int kSoundReportsCount = 18;

// One past the last text of the last block.
inline constexpr int kEnd = kSoundReports + kSoundReportsCount;

}  // namespace text_block
