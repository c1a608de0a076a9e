#include "tests/grid/grid_fakes.h"

namespace gridtest {
HOST_REGISTER_COMPONENT(FakeMesh)
HOST_REGISTER_COMPONENT(FakeBody)
}  // namespace gridtest
