// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's progress: one line per checked copy, appended to a plain
// CSV file in the working folder that a spreadsheet opens and a person can
// read.  Characters are written in UTF-8; the program keeps them as code
// page 437 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/append_file.h"
#include "scoring/copy_score.h"

inline constexpr const char* kHistoryFile = "PROGRESS.CSV";

// The first line of a new history file.  Lines written before the last two
// fields existed end after "characters" and are read as before.
inline constexpr const char* kHistoryHeader =
    "date,time,cpm,wpm,effective wpm,spacing,lesson,set,sent,correct,accuracy %,characters,"
    "conditions,material,words sent,words right,score,top cpm";

// No check counts more characters than the largest text a check reads
// (16 MB): a line with a count beyond it is damaged.
inline constexpr std::int64_t kMaxCheckedCharacters = 16 << 20;

// Counts are kept wide, so that sums over every record the reader takes
// (each count at most kMaxCheckedCharacters) cannot overflow.
struct CharTally {
  std::uint8_t ch = 0;
  std::int64_t sent = 0;
  std::int64_t correct = 0;
};

struct CheckRecord {
  std::string date;  // YYYY-MM-DD, local time
  std::string time;  // HH:MM
  int cpm = 0;
  int dotMs = 0;
  int spacing = 0;
  int lesson = 0;    // N when the set was the first N of the lesson order, else 0
  std::string set;   // code page 437
  std::int64_t sent = 0;
  std::int64_t correct = 0;
  std::vector<CharTally> chars;  // by byte value, only characters sent
  // The effective speed as keyed (the timing of the gaps may be other than
  // the program's own); below 0 when not known: then EffectiveWpm of the
  // dot length and spacing.
  double effectiveWpm = -1;
  std::string conditions = "clean";  // the band conditions the copy was made in
  // What was scored: "groups" (a run of random groups), "file" (a group
  // file played), "text", or the runs of "calls", "words" and "qso"; empty
  // on a line written before it was kept.  For those runs the fields after
  // it: the words (calls) sent and copied right, and for a callsign run its
  // score and the top speed reached in cpm.
  std::string material;
  int wordsSent = 0;
  int wordsRight = 0;
  int score = 0;
  int topCpm = 0;
};

// The record's effective speed in wpm.
double RecordEffectiveWpm(const CheckRecord& r);

// Speeds in words per minute.  The character speed times the standard word
// PARIS (50 dot lengths) at the dot length; the effective speed times PARIS
// and its word space as the program sends them: 56 dot lengths (a dot's
// silence after each element, three more after each character, five more
// for the space) plus the extra spacing after each of its six characters.
double CharacterWpm(int dotMs);
double EffectiveWpm(int dotMs, int spacing);

// A record of a check made now with the given settings.
CheckRecord RecordOf(const CopyScore& score, int cpm, int dotMs, int spacing, std::string_view set, int lesson);

// Sets the record's date and time to now, local time.
void StampNow(CheckRecord& r);

// The record as one line of the file, without its line end.
std::string FormatRecord(const CheckRecord& r);

// Whether the material is one of the runs whose lines carry the words,
// the score and the top speed.
bool IsRunMaterial(std::string_view material);

// One line of the file back into a record; false for the header, a damaged
// or a foreign line.  A line of twelve fields (written before the conditions
// were) was heard clean; fields after the conditions are passed over.
bool ParseRecord(std::string_view line, CheckRecord& out);

// Appends one record (and the header to a new or empty file).  The earlier
// records stay whole whatever happens: a line cut short by an earlier crash
// is closed first, and a write that fails part way is cut back off.  False,
// with the reason, when nothing was added.
bool AppendRecord(const std::string& path, const CheckRecord& r, std::string& why);

// The same, waiting for another program that holds the file as `wait`
// does, for plat::kAppendWaitMs at most; kInUse when it kept the file.
plat::Appended AppendRecord(const std::string& path, const CheckRecord& r, std::string& why,
                            const plat::AppendWait& wait);

struct HistoryRead {
  bool found = false;     // the file exists and could be read
  std::vector<CheckRecord> records;  // oldest first
  int skipped = 0;        // damaged or foreign lines passed over
  bool older = false;     // the file is larger than what was read: only its end was
};

// Reads the records of the history, only its last `tailBytes` bytes when it
// is larger (the recent checks are what the screens show).
HistoryRead ReadHistory(const std::string& path, std::size_t tailBytes = 4u << 20);

// Per character over the given records: sent and correct, summed.
std::vector<CharTally> SumTallies(const std::vector<CheckRecord>& records);

// Orders tallies by accuracy, the least accurate first; exact for any sums.
bool LessAccurate(const CharTally& a, const CharTally& b);
