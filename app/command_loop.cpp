// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_loop.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/help_screen.h"
#include "app/host_link_texts.h"
#include "app/setting_commands.h"
#include "coach/coach_screen.h"
#include "core/catalogue.h"
#include "core/learning_options.h"
#include "core/message_names.h"
#include "core/settings.h"
#include "core/sound_report_texts.h"
#include "morse/manual_key.h"
#include "morse/sound_card.h"
#include "morse/tone_output.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/random.h"
#include "platform/scan_codes.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "scoring/callsign_run.h"
#include "scoring/check_copy.h"
#include "scoring/drill.h"
#include "scoring/learner_place.h"
#include "scoring/path_texts.h"
#include "scoring/progress_screen.h"
#include "scoring/word_runs.h"
#include "screen/pointer.h"
#include "screen/screen.h"
#include "screen/time_of_day.h"
#include "serial/controller.h"
#include "serial/serial_port.h"
#include "training/charset_menu.h"
#include "training/group_files.h"
#include "training/notice_texts.h"
#include "training/host_keying.h"
#include "training/playback.h"
#include "training/random_groups.h"
#include "training/sent_text.h"

std::string StartupErrorText;

namespace {

// F6 as the learning options have it: the drill weights read from the
// history first, and a run that ended by its length goes straight on to
// the check of the copy.
void GroupRunAndCheck() {
  if (LearningOptions.drillWeak) PrepareDrill();
  else ClearDrillWeights();
  RandomGroupRun();
  if (RunEndedByItsLength()) CheckCopy();
}

}  // namespace

namespace {

// Alt-D: an empty or missing folder says how to make a group file rather
// than show nothing.
void ListOrSayNoGroupFiles() {
  if (ListGroupFiles() > 0) return;
  plat::WriteLn();
  plat::WriteWrapped(Text(PathText::kNoGroupFiles));
  plat::WriteLn();
}

// Alt-U: the learner's place taken up, said on a line of its own.
void SayTakenUp() {
  plat::WriteLn();
  plat::WriteWrapped(TakeUpPlace());
  plat::WriteLn();
}
}  // namespace

void RunCommand(std::uint8_t code) {
  switch (code) {
    case scan::kAltR: ReplayRunLog(); break;
    case scan::kAltC: CheckCopy(); break;
    case scan::kAltO: LearningOptionsScreen(KeyerOptionRow()); break;
    case scan::kAltG: SendingCoach(); break;
    case scan::kAltB: CallsignRun(); break;
    case scan::kAltW: WordRun(); break;
    case scan::kAltQ: QsoRun(); break;
    case scan::kAltP: ShowProgress(); break;
    case scan::kAltU: SayTakenUp(); break;
    case scan::kAltS: SaveRunLog(); break;
    case scan::kAltD: ListOrSayNoGroupFiles(); break;
    case scan::kAltH: LeaveHostMode(); break;
    case scan::kAltK: LeaveKissMode(); break;
    case scan::kF1: ShowHelpScreen(); break;
    case scan::kF4: PrintScreenTop(); break;
    case scan::kF5: DrawMainScreen(); break;
    case scan::kF6: GroupRunAndCheck(); break;
    case scan::kF7: SendTypedText(); break;
    case scan::kF8: LiveKeying(); break;
    case scan::kAltF6: GenerateGroupFile(); break;
    case scan::kAltF7: PlayGroupFile(); break;
    case scan::kCtrlF6: PollManualKey(); break;
    case scan::kCtrlF9: ControllerInit(); break;
    case scan::kAltF9: ControllerReset(); break;
    case scan::kCtrlF10: LoadNamedSettings(); break;
    case scan::kAltF10: SaveSettings(); break;
    case scan::kAltL: ToggleHiddenText(); break;
    case scan::kF2: SetSpeed(kAsk); break;
    case scan::kF3: CharacterSetMenu(); break;
    case scan::kF9: SelectDevice(kAsk); break;
    case scan::kHome: TestTone(); break;
    case scan::kUp: SetSpeed(kStepUp); break;
    case scan::kPgUp: SetTone(kStepUp); break;
    case scan::kLeft: SetSpacing(kStepDown); break;
    case scan::kRight: SetSpacing(kStepUp); break;
    case scan::kEnd: RunIdleScreen(); break;
    case scan::kDown: SetSpeed(kStepDown); break;
    case scan::kPgDn: SetTone(kStepDown); break;
    case scan::kShiftF10: SetPorts(); break;
    case scan::kAltF1: SetSpacing(kAsk); break;
    case scan::kAltF2: SetTone(kAsk); break;
    case scan::kCtrlLeft: SelectDevice(kStepDown); break;
    case scan::kCtrlRight: SelectDevice(kStepUp); break;
    case scan::kAlt0: TogglePaddle(); break;
    default: break;  // F10 and Alt-X end the loop; other codes run nothing
  }
}

namespace {

// Milliseconds from the reading t until the idle deadline, or -1 when the
// deadline lies past midnight, where the seconds count starts again at 0
// and the wait can no longer reach it.
int MsUntilIdleDeadline(const TimeOfDayReading& t) {
  std::uint32_t deadline = IdleStamp + IdleTimeout;
  if (deadline >= 24u * 3600u) return -1;
  std::int64_t nowCs = static_cast<std::int64_t>(SecondsSinceMidnight(t)) * 100 + t.hundredths;
  std::int64_t ms = (static_cast<std::int64_t>(deadline) * 100 - nowCs) * 10;
  return ms < 0 ? 0 : static_cast<int>(ms);
}

// A paddle is held down: the next pass gives its next element.
bool PaddleHeld() {
  if (!Settings.paddle) return false;
  std::uint8_t s = GamePortButtons();
  return s == 14 || s == 13;
}

void WaitForCommand() {
  IdleStamp = SecondsSinceMidnight(ReadTimeOfDay());
  for (;;) {
    // The poll stamps the time of day read before the wait below, and that
    // wait may have blocked for many seconds until the switch closed; a
    // straight key sounds until it is released.  A switch closed as the
    // pass begins is activity up to the end of the poll.
    const bool keyed = GamePortButtons() != 15;
    const std::int64_t pollStart = plat::MonotonicMs();
    PollManualKey();
    TimeOfDayReading t = ReadTimeOfDay();
    std::uint32_t now = SecondsSinceMidnight(t);
    if (keyed) IdleStamp = now;
    if (plat::KeyPressed()) {
      if (plat::ReadKey() == 0) break;  // an extended key: its scan code waits
      continue;                          // an ordinary key is dropped
    }
    if (MainClickMap()) break;
    if (now >= IdleStamp + IdleTimeout) break;
    // A held paddle repeats without waiting for the switches to change.  A
    // poll whose element took no time (device 3, the keyer daemon) waits
    // for a change instead of spinning.
    if (PaddleHeld() && plat::MonotonicMs() > pollStart) continue;
    // A logging program's text is keyed here, at the prompt, and counts as
    // activity; the keys typed meanwhile are looked at after it.
    if (ServeHostLinks()) {
      IdleStamp = SecondsSinceMidnight(ReadTimeOfDay());
      continue;
    }
    plat::WaitInput(MsUntilIdleDeadline(t));
  }
  if (plat::KeyPressed()) {
    PendingCommand = plat::ReadKey();
  } else if (SecondsSinceMidnight(LastTimeOfDay) >= IdleStamp + IdleTimeout) {
    PendingCommand = scan::kEnd;
  }
}

// A change of the sound output since the last prompt (it failed, or came
// back), on lines of its own above the prompt.
void ShowSoundNotice() {
  const std::string notice = SoundLine(plat::TakeSoundNotice());
  if (notice.empty()) return;
  plat::WriteLn();
  plat::WriteWrapped(notice);
}

// What a serial port's device refused since the last prompt (its line
// settings, or DTR and RTS), each told once for the port, above the prompt.
void ShowPortRefusals() {
  for (plat::PortRefusal r = plat::TakePortRefusal(); r.com != 0; r = plat::TakePortRefusal()) {
    NoticeText t = r.modemLines ? NoticeText::kPortLinesRefused : NoticeText::kPortSettingsRefused;
    plat::WriteLn();
    plat::WriteWrapped(Text(t, {"COM" + std::to_string(r.com), plat::Utf8ToCp437(r.device), r.reason}));
  }
}

void StartModules() {
  InitSoundCardModule();
  // The screen and keyboard layer: an 80-column text mode, the colours
  // under the cursor as the normal ones.
  int mode = plat::VideoMode();
  if (mode != 7 && (mode < 0 || mode > 3)) plat::TextMode(3);
  int row, col;
  plat::BiosCursor(row, col);
  if (row >= 0 && row < plat::kScreenRows && col >= 0 && col < plat::kScreenCols)
    plat::SetNormalAttribute(plat::ActiveVideo()[2 * (row * plat::kScreenCols + col) + 1]);
  ResetSerialState();
  InitMorseEngine();
  OpenPrinterDevice();
}

// The settings the Morse engine's start step leaves alone, and the rest of
// the program's start values.
void SetStartValues(bool pointerEnabled) {
  const SettingsState& defaults = DefaultSettings();
  Settings.hideText = defaults.hideText;
  ResetScreenState();
  SelectColourScheme();
  PointerEnabled = pointerEnabled;
  Settings.controllerCom = defaults.controllerCom;
  Settings.cpm = defaults.cpm;
  Settings.dotMs = defaults.dotMs;
  Settings.spacing = defaults.spacing;
  Settings.device = defaults.device;
  Settings.paddle = defaults.paddle;
  RememberedText.clear();
  LastGroupName.clear();
  plat::Randomize();
  Settings.characterSet = defaults.characterSet;
  StartupMode = plat::VideoMode();
}

}  // namespace

void CommandLoop() {
  for (;;) {
    DrawStatusPanel();
    ShowSoundNotice();
    ShowPortRefusals();
    plat::WriteLn();
    plat::Write(":");
    WaitForCommand();
    RunCommand(PendingCommand);
    if (PendingCommand == scan::kF10 || PendingCommand == scan::kAltX) return;
  }
}

bool PointerWanted(int argc, const char* const* args) { return !(argc >= 1 && std::strcmp(args[0], "/1") == 0); }

int RunProgram(int argc, const char* const* argv) {
  StartupErrorText.clear();
  PendingCommand = 0;
  Settings = DefaultSettings();
  ResetHostKeying();
  StartModules();
  SetStartValues(PointerWanted(argc, argv));

  LoadSettings();
  LoadLearningOptions();
  plat::SetSpeakerSine(LearningOptions.speakerSine);
  ResetSentText();
  CatalogueResult catalogue = LoadCatalogue();
  if (catalogue.error != 0) {
    StartupErrorText = "ZELTRAN.ZLT: " + catalogue.cause + " (error " +
                       std::to_string(catalogue.error) + ")";
    return catalogue.error;
  }

  DrawLogoScreen();
  DrawMainScreen();
  SerialOpen(Settings.controllerCom, 9600);  // whatever it reports, start-up goes on
  plat::AtTerminate(SerialClose);
  ReportSoundCard();
  std::string sound = SoundLine(plat::SoundStatus());
  if (!sound.empty()) {
    plat::WriteWrapped(sound);
    plat::WriteLn();
  }
  // Where a logging program finds its keyer, on lines of their own.
  const std::string links = HostLinkLines();
  for (std::size_t at = 0; at < links.size();) {
    std::size_t end = std::min(links.find('\n', at), links.size());
    plat::WriteWrapped(links.substr(at, end - at));
    plat::WriteLn();
    at = end + 1;
  }
  plat::WriteLn();
  plat::Write(Message(msg::kFirstHint));
  plat::WriteLn();
  // A learner coming back finds the key that takes up their place.
  std::string offer = TakeUpOfferLine();
  if (!offer.empty()) {
    plat::WriteWrapped(offer);
    plat::WriteLn();
  }

  CommandLoop();

  SerialClose();
  plat::RunTerminateHooks();
  ClosePrinterDevice();
  DrawExitScreen();
  return 0;
}
