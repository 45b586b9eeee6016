// The learner's screens beyond the copy check: progress over the history
// (Alt-P) and the learning options (Alt-O).
#pragma once

// Alt-P: per character of the current set its accuracy over the recent
// checks, weakest first; accuracy and speed per day as block charts; and
// the last check's lesson, speed and spacing to take up again with T.
void ShowProgress();

// Alt-O: free drawing, runs of a chosen length, and the drill of weak
// characters; each change is saved in ZELTRAN.OPT at once.
void LearningOptionsScreen();
