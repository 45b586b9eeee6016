// The texts of the links for logging programs, shown in the command pane at
// start-up.  They are numbered after the render mode's texts, which follow
// the learner's: a catalogue may carry them there, in the same line format,
// and whatever it does not carry is shown in the built-in English.
#pragma once
#include <initializer_list>
#include <string>

#include "scoring/texts.h"

// The render mode's block (render/render_texts.h, out of this layer's
// sight) has this many texts; main.cpp, which sees both, checks it.
inline constexpr int kRenderTextCount = 28;

enum class HostLinkText : int {
  kWinkeyerOn = kFirstLearnText + kLearnTextCount + kRenderTextCount,
  kWinkeyerFailed,
  kServerOn,
  kServerFailed,
  kValueNotUnderstood,
  kEnd
};

inline constexpr int kFirstHostLinkText = static_cast<int>(HostLinkText::kWinkeyerOn);
inline constexpr int kHostLinkTextCount = static_cast<int>(HostLinkText::kEnd) - kFirstHostLinkText;

// The built-in English of a text, as the shipped catalogue carries it.
const char* EnglishText(HostLinkText t);

// The text from the catalogue, or its built-in English, with %1.. replaced.
std::string Text(HostLinkText t, std::initializer_list<std::string> values = {});

// The lines for the command pane on how the links came up ("" for none).
std::string HostLinkLines();
