// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/learner_place.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/settings.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "scoring/history.h"
#include "scoring/path_texts.h"
#include "scoring/texts.h"
#include "training/charset_menu.h"

namespace {

// Remembers where practice stopped and puts it back into the settings. There are two sources: a
// small text file written when a lesson is taken, and the newest record of the check history.
// PlaceToTakeUp reads both afresh at each call and picks one; the offer line and the take-up
// itself both start from it. A place counts only when its known flag is set, which for the file
// needs all four of its values to pass.
bool Number(std::string_view s, int lo, int hi, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Trailing characters fail as well as bad digits, and on failure out keeps its old value.
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// A 9 in the shape stands for any digit, any other character for itself. This tests form only,
// which lets the caller cut at fixed offsets.
bool Shaped(std::string_view s, std::string_view shape) {
  if (s.size() != shape.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool digit = s[i] >= '0' && s[i] <= '9';
    if (shape[i] == '9' ? !digit : s[i] != shape[i]) return false;
  }
  return true;
}

std::string OneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// The place of the last check in the history; only the file's end is read
// (this runs at start-up, where a long history must not cost time).
LearnerPlace LastChecked() {
  LearnerPlace p;
  HistoryRead h = ReadHistory(kHistoryFile, 16u << 10);
  if (h.records.empty()) return p;
  const CheckRecord& r = h.records.back();
  p.known = true;
  p.lesson = r.lesson;
  // A lesson's set is rebuilt from the lesson order: lesson 3 is its first three characters. Only
  // a check outside the lessons needs the set kept in its record.
  p.set = r.lesson > 0 ? std::string(LessonOrder.substr(0, static_cast<std::size_t>(r.lesson))) : r.set;
  p.cpm = r.cpm;
  p.spacing = r.spacing;
  p.date = r.date;
  p.time = r.time;
  return p;
}

}  // namespace

// ParsePlace finds these lines by their first word and one blank, so the two must change together.
// The set is not written, since the lesson number gives it back; a place with lesson 0 would be
// read back as not known.
std::string FormatPlace(const LearnerPlace& p) {
  return "# Zeltran: the lesson last taken, to take up again with Alt-U.\n"
         "lesson " + std::to_string(p.lesson) + "\ncpm " + std::to_string(p.cpm) + "\nspacing " +
         std::to_string(p.spacing) + "\ntaken " + p.date + " " + p.time + "\n";
}

LearnerPlace ParsePlace(std::string_view text) {
  LearnerPlace p;
  bool lesson = false, cpm = false, spacing = false, taken = false;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Lines may come in any order and unknown ones are passed over. The flag is set anew each
    // time, so a bad "lesson" line after a good one makes the whole place not known.
    if (line.substr(0, 7) == "lesson ") lesson = Number(line.substr(7), 1, static_cast<int>(LessonOrder.size()), p.lesson);
    else if (line.substr(0, 4) == "cpm ") cpm = Number(line.substr(4), 10, 250, p.cpm);
    else if (line.substr(0, 8) == "spacing ") spacing = Number(line.substr(8), 0, 30, p.spacing);
    else if (line.substr(0, 6) == "taken " && Shaped(line.substr(6), "9999-99-99 99:99")) {
      // Offsets count from the start of the line: "taken " fills 0 to 5, the date 6 to 15, a blank
      // 16, the time 17 to 21.
      p.date = std::string(line.substr(6, 10));
      p.time = std::string(line.substr(17, 5));
      taken = true;
    }
  }
  p.known = lesson && cpm && spacing && taken;
  // A fresh place, so that values read before the failure do not get out.
  if (!p.known) return LearnerPlace{};
  p.set = std::string(LessonOrder.substr(0, static_cast<std::size_t>(p.lesson)));
  return p;
}

void NoteLessonTaken(int lesson) {
  LearnerPlace p;
  p.lesson = lesson;
  p.cpm = Settings.cpm;
  p.spacing = Settings.spacing;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char date[16], time[8];
  // Both formats must give the shape ParsePlace asks for, padded with zeros.
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  std::strftime(time, sizeof time, "%H:%M", &tm);
  p.date = date;
  p.time = time;
  // Cleared first, so that an error left by an earlier call is not reported as the reason for this
  // one.
  errno = 0;
  if (plat::ReplaceFile(kPlaceFileName, FormatPlace(p))) return;
  std::string why = errno != 0 ? std::strerror(errno) : "it could not be written";
  plat::Write(Text(LearnText::kNotSavedIn, {kPlaceFileName, why}));
  plat::WriteLn();
}

LearnerPlace PlaceToTakeUp() {
  // A file that gives no text is treated like a damaged one: not known.
  LearnerPlace taken = ParsePlace(plat::ReadWholeFile(kPlaceFileName, 4096).value_or(""));
  LearnerPlace checked = LastChecked();
  if (!taken.known) return checked;
  if (!checked.known) return taken;
  // With the year first and zeros in front, the order of the text is the order of time.
  return checked.date + " " + checked.time > taken.date + " " + taken.time ? checked : taken;
}

std::string DescribePlace(const LearnerPlace& p) {
  std::string what = p.lesson > 0 ? Text(LearnText::kLessonNumber, {std::to_string(p.lesson)})
                                  : Text(LearnText::kSetOfN, {std::to_string(p.set.size())});
  return Text(LearnText::kAtSpeed, {what, std::to_string(p.cpm),
                                    OneDecimal(CharacterWpm(DeriveDotMs(static_cast<std::int16_t>(p.cpm)))),
                                    std::to_string(p.spacing)});
}

// The set is compared as text, so the same characters in another order are another place. The dot
// length is left out because it follows from the speed.
bool AtPlace(const LearnerPlace& p) {
  return p.set == Settings.characterSet && p.cpm == Settings.cpm && p.spacing == Settings.spacing;
}

void ApplyPlace(const LearnerPlace& p) {
  Settings.characterSet = p.set;
  Settings.cpm = static_cast<std::int16_t>(p.cpm);
  // Must come after the speed is set, as it is derived from it; otherwise the dots would keep the
  // old speed.
  Settings.dotMs = DeriveDotMs(Settings.cpm);
  Settings.spacing = static_cast<std::int16_t>(p.spacing);
}

std::string TakeUpOfferLine() {
  LearnerPlace p = PlaceToTakeUp();
  if (!p.known || AtPlace(p)) return {};
  return Text(PathText::kTakeUpOffer, {DescribePlace(p)});
}

std::string TakeUpPlace() {
  // Looked up again, not kept from the offer, so a lesson or check noted since then counts.
  LearnerPlace p = PlaceToTakeUp();
  if (!p.known) return Text(PathText::kNothingToTakeUp);
  ApplyPlace(p);
  return Text(LearnText::kTakenUp, {DescribePlace(p)});
}
