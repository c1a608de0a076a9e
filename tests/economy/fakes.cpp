#include "fakes.h"

namespace econtest {
HOST_REGISTER_COMPONENT(TestLabel)
HOST_REGISTER_COMPONENT(TestAnimator)
HOST_REGISTER_COMPONENT(FakeBody)
HOST_REGISTER_COMPONENT(TestImage)
HOST_REGISTER_COMPONENT(TestTrigger)
}  // namespace econtest
