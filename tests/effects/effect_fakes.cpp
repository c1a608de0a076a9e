/*
 * Registers VelocityBody as a host component from one source file.
 */
#include "effect_fakes.h"

namespace fxtest {
HOST_REGISTER_COMPONENT(VelocityBody)
}
