// Learning options files of any content: every value read is in its range,
// and what is read writes out and reads back to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/learning_options.h"

namespace {

bool Same(const LearningOptionsState& a, const LearningOptionsState& b) {
  return a.freeDraw == b.freeDraw && a.runGroups == b.runGroups && a.runMinutes == b.runMinutes &&
         a.drillWeak == b.drillWeak && a.standardTiming == b.standardTiming && a.effectiveWpm == b.effectiveWpm &&
         a.speakerSine == b.speakerSine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const LearningOptionsState o = ParseLearningOptions(std::string_view(reinterpret_cast<const char*>(data), size));
  if (o.runGroups < 0 || o.runGroups > kMaxRunGroups || o.runMinutes < 0 || o.runMinutes > kMaxRunMinutes) std::abort();
  if (o.runGroups > 0 && o.runMinutes > 0) std::abort();
  if (o.effectiveWpm < 0 || o.effectiveWpm > kMaxEffectiveWpm) std::abort();
  if (!Same(ParseLearningOptions(FormatLearningOptions(o)), o)) std::abort();
  return 0;
}
