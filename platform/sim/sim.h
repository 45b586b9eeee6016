// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated PC the unit tests run the program on: scripted keys, pointer
// and game-port switches on a virtual clock whose waits pass instantly, and
// a recording of every tone edge with its virtual time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host_links.h"
#include "platform/audio/band_conditions.h"
#include "platform/keyer.h"
#include "platform/sound.h"

namespace plat::sim {

// Thrown by Terminate: the program ended with this exit code.
struct Exit {
  int code;
};
// Thrown when the program waits for input that will never come, or spins
// gathering input without waiting.
struct Stalled {
  std::int64_t atUs;
};

struct ToneEvent {
  enum Kind { SpeakerOn, SpeakerOff, SineOn, SineOff } kind;
  std::int64_t atUs;  // virtual time
  int hz;
};

// Everything back to power-on: video, console, keys, pointer, clock (set to
// 10:00:00.00), tones, switches, scripted events, random seed 1.
void Reset();

// Virtual clock.
std::int64_t NowUs();
void SetTimeOfDay(int hours, int minutes, int seconds, int hundredths);

// Scripted input, applied when the virtual clock reaches atMs (milliseconds
// from the Reset, absolute); "now" forms apply at the current time.
void KeyAt(std::int64_t atMs, std::uint8_t ch, std::uint8_t scan = 0);
void TypeAt(std::int64_t atMs, const std::string& bytes);  // ordinary keys, CR for Enter
void ExtendedAt(std::int64_t atMs, std::uint8_t scan);
void MouseAt(std::int64_t atMs, std::uint8_t buttons, int col, int row);
void SwitchesAt(std::int64_t atMs, std::uint8_t value);
void BreakAt(std::int64_t atMs);
// Nothing happens at atMs, but the step after it runs then.
void WakeAt(std::int64_t atMs);
void Type(const std::string& bytes);
void Extended(std::uint8_t scan);
void Mouse(std::uint8_t buttons, int col, int row);
void Click(int col, int row, std::uint8_t buttons = 1);  // press now, release 50 ms later

// Called when the program is about to wait with nothing scripted before its
// time limit; it may script more input and return true.  Returning false
// lets the wait run out (or, for a wait without limit, ends the test with
// Stalled).
void OnIdle(std::function<bool()> handler);

// Called at the start of every Delay with its length, before virtual time
// moves on: a test can script input that arrives during a wait.
void OnDelay(std::function<void(int ms)> handler);

// Number of times the program has blocked waiting for input.
int WaitCount();

// Band conditions turned on (with what) and off, in order.
struct BandEvent {
  bool on;
  std::int64_t atUs;
  audio::BandConditions conditions;
};
const std::vector<BandEvent>& BandEvents();

// Recorded tone edges.
const std::vector<ToneEvent>& Tones();
// Whether the speaker was last set to a clean sine (SetSpeakerSine).
bool SpeakerSine();
void ClearTones();

// The sound output's start-up report, and a report of a change in it that
// TakeSoundNotice hands to the program once (both kNone after Reset).
void SetSoundStatus(const SoundReport& report);
void SetSoundNotice(const SoundReport& report);

// The links a logging program keys through: how they came up, the bytes
// the program is written on the WinKeyer pseudo-terminal and the requests
// that come to its keyer server at a virtual time, and what the program
// wrote back, with its time.
void SetHostLinks(const HostLinkStatus& status);
void WinkeyerBytesAt(std::int64_t atMs, const std::string& bytes);
void ServerRequestAt(std::int64_t atMs, const std::string& datagram);
struct HostWrite {
  std::string bytes;
  std::int64_t atUs;
};
const std::vector<HostWrite>& WinkeyerWrites();
const std::vector<HostWrite>& ServerReplies();

// Game-port switches as the program reads them now.
std::uint8_t Switches();

// The fake keyer driver on INT 2Fh AH=CCh.
struct KeyerCall {
  std::uint8_t fn;
  std::uint8_t dl;
  std::int64_t atUs;
};
void SetKeyer(bool installed, std::uint8_t answerTo06 = 0x00, const std::string& info = "Sim keyer 1.0$");
// Every function 06h call from now on waits in vain (AL 80h, KeyerTimedOut).
void SetKeyerTimedOut(bool timedOut);
// How the waits of the next function 06h calls end, one per call; after the
// last, every call is answered.  A wait in vain, or a byte the driver cannot
// key, answers AL = 80h.
void SetKeyerWaits(const std::vector<KeyerWait>& waits);
const std::vector<KeyerCall>& KeyerCalls();

// Every change of the DTR and RTS lines, by COM number.
struct LineChange {
  int com;
  bool dtr, rts;
  std::int64_t atUs;
};
const std::vector<LineChange>& LineChanges();

// The screen: characters of a row (1..25) as bytes, and single cells.
std::string ScreenRow(int row);
std::uint8_t CharAt(int col, int row);  // from 1
std::uint8_t AttrAt(int col, int row);

}  // namespace plat::sim
