#include "dig_fakes.h"

namespace digtest {
HOST_REGISTER_COMPONENT(FakeAnimator)
HOST_REGISTER_COMPONENT(FakeAgent)
HOST_REGISTER_COMPONENT(FakeElement)
HOST_REGISTER_COMPONENT(FakeLabel)
HOST_REGISTER_COMPONENT(FakeBody)
HOST_REGISTER_COMPONENT(EffectMarker)
}  // namespace digtest
