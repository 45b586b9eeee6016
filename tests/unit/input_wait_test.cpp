// SPDX-License-Identifier: GPL-3.0-or-later
// The wait for input on the simulated PC: input that a look at the keys or
// the pointer has already gathered ends the next wait at once, so a loop
// that looks at one and then the other never sleeps past it; and input the
// program leaves waiting does not keep ending waits, so nothing spins.
#include <gtest/gtest.h>

#include <functional>

#include "app/command_loop.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/sim/sim.h"
#include "screen/pointer.h"

namespace sim = plat::sim;

namespace {

class InputWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    PointerEnabled = true;
  }
};

struct GatheredCase {
  const char* what;
  std::function<void()> arrive;  // scripts the input, due now
  std::function<void()> look;    // the program's look that gathers it
  std::function<void()> check;   // what the program then finds
};

TEST_F(InputWaitTest, InputGatheredBeforeTheWaitEndsItAtOnceAndOnlyOnce) {
  const GatheredCase cases[] = {
      {"a key gathered by a look at the pointer", [] { sim::Type("a"); },
       [] { EXPECT_EQ(ButtonsPressed(), 0); },
       [] {
         ASSERT_TRUE(plat::KeyPressed());
         EXPECT_EQ(plat::ReadKey(), 'a');
       }},
      {"a click gathered by a look at the keys",
       [] {
         sim::Mouse(1, 5, 5);
         sim::Mouse(0, 5, 5);
       },
       [] { EXPECT_FALSE(plat::KeyPressed()); }, [] { EXPECT_EQ(ButtonsPressed(), 1); }},
      {"a release queued behind a press already read",
       [] {
         sim::Mouse(2, 5, 5);
         sim::Mouse(0, 5, 5);
       },
       [] { EXPECT_EQ(ButtonsPressed(), 2); }, [] { EXPECT_EQ(plat::MouseButtons(), 0); }},
  };
  for (const GatheredCase& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Reset();
    c.arrive();
    c.look();
    std::int64_t before = sim::NowUs();
    try {
      plat::WaitInput(-1);
    } catch (const sim::Stalled&) {
      ADD_FAILURE() << "the wait slept past input already gathered";
      continue;
    }
    EXPECT_EQ(sim::NowUs(), before);
    // What was gathered is no longer new: a wait now runs its whole time
    // instead of returning again and again.
    plat::WaitInput(100);
    EXPECT_EQ(sim::NowUs(), before + 100000);
    c.check();
  }
}

}  // namespace
