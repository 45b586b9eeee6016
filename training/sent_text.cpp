#include "training/sent_text.h"

namespace {

// More than the longest group file (32767 groups) the program writes.
constexpr std::size_t kKeptBytes = 1u << 20;

std::string& Kept() {
  static std::string text;
  return text;
}

bool Played = false;

std::string& Material() {
  static std::string material;
  return material;
}

}  // namespace

void ResetSentText() {
  Kept().clear();
  Material().clear();
  Played = false;
}

void ForgetSentText() {
  Kept().clear();
  Material().clear();
  Played = true;
}

bool AnythingPlayed() { return Played; }

void NoteSent(std::uint8_t ch) {
  if (Kept().size() < kKeptBytes) Kept().push_back(static_cast<char>(ch));
}

const std::string& SentText() { return Kept(); }

void SetSentMaterial(const std::string& material) { Material() = material; }

const std::string& SentMaterial() { return Material(); }
