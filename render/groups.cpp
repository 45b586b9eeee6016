#include "render/groups.h"

#include "core/settings.h"
#include "training/random_groups.h"

std::string DrawGroups(std::string_view set, int n) {
  // The run's own drawing reads the set from the settings, as a run does.
  const std::string saved = Settings.characterSet;
  Settings.characterSet = std::string(set);
  RepeatGuard guard = NewRepeatGuard();
  std::string out;
  out.reserve(static_cast<std::size_t>(n) * 6);
  for (int g = 0; g < n; ++g) {
    for (int k = 0; k < 5; ++k) out.push_back(static_cast<char>(NextGroupCharacter(guard)));
    out.push_back(' ');
  }
  Settings.characterSet = saved;
  return out;
}
