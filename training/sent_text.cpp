// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/sent_text.h"

namespace {

// More than the longest group file (32767 groups) the program writes.
constexpr std::size_t kKeptBytes = 1u << 20;

std::string& Kept() {
  static std::string text;
  return text;
}

bool Played = false;
SentMaterial Material = SentMaterial::kGroups;

std::string& GroupSet() {
  static std::string set;
  return set;
}

std::string& Conditions() {
  static std::string name = "clean";
  return name;
}

std::string& RunMaterialName() {
  static std::string material;
  return material;
}

}  // namespace

void ResetSentText() {
  Kept().clear();
  Conditions() = "clean";
  RunMaterialName().clear();
  Played = false;
  // Before anything is played, what a check reads is the run log of an
  // earlier session: random groups of a set not known now.
  Material = SentMaterial::kGroups;
  GroupSet().clear();
}

void ForgetSentText() {
  Kept().clear();
  Conditions() = "clean";
  RunMaterialName().clear();
  Played = true;
  Material = SentMaterial::kText;
  GroupSet().clear();
}

void NoteSentMaterial(SentMaterial material, std::string set) {
  Material = material;
  GroupSet() = std::move(set);
}

SentMaterial SentTextMaterial() { return Material; }

const std::string& SentGroupSet() { return GroupSet(); }

bool AnythingPlayed() { return Played; }

void NoteSent(std::uint8_t ch) {
  if (Kept().size() < kKeptBytes) Kept().push_back(static_cast<char>(ch));
}

const std::string& SentText() { return Kept(); }

void NoteConditions(std::string_view name) { Conditions() = std::string(name); }

const std::string& SentConditions() { return Conditions(); }

void NoteRunMaterial(const std::string& material) { RunMaterialName() = material; }

const std::string& RunMaterial() { return RunMaterialName(); }
