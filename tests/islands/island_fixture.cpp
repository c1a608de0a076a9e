/*
 * Registers the fixture's label and trigger with the host, in one translation unit.
 */
#include "tests/islands/island_fixture.h"

namespace isltest {
HOST_REGISTER_COMPONENT(FakeLabel)
HOST_REGISTER_COMPONENT(FakeTrigger)
}  // namespace isltest
