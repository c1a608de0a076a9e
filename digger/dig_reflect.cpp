// Scene names of the digger's fields and operations.
#include "digger/dig.h"
#include "world/island.h"

namespace game {

// Ties text names to member pointers of Dig and CallDig, so the strings, not the C++ identifiers,
// are what outside data must match. The two query buffers and _buyCoinsPool have no name here: the
// pool is refilled from _buyCoinsList on the first frame.
void Dig::Reflect(host::TypeBuilder<Dig>& t) {
  // Two names differ from their members: JoystickModifier and DigPower. OnCreate resets the timers
  // and flags listed here, but leaves DigPower alone. _buyCoinSpawnCount is a float compared with
  // a whole index, so 2.5 shoots three coins if the pool holds them.
  t.Field("_modelTransform", &Dig::_modelTransform)
      .Field("_agent", &Dig::_agent)
      .Field("_animator", &Dig::_animator)
      .Field("_isWalking", &Dig::_isWalking)
      .Field("JoystickModifier", &Dig::_joystickModifier)
      .Field("_defaultCamera", &Dig::_defaultCamera)
      .Field("_digCamera", &Dig::_digCamera)
      .Field("_cameraLow", &Dig::_cameraLow)
      .Field("DigPower", &Dig::_digPower)
      .Field("_digDelay", &Dig::_digDelay)
      .Field("_digTimer", &Dig::_digTimer)
      .Field("_digRange", &Dig::_digRange)
      .Field("_digPoint", &Dig::_digPoint)
      .Field("_piecesNear", &Dig::_piecesNear)
      .Field("_checkPiecesTimer", &Dig::_checkPiecesTimer)
      .Field("_normalSpeed", &Dig::_normalSpeed)
      .Field("_digSpeed", &Dig::_digSpeed)
      .Field("_isDigging", &Dig::_isDigging)
      .Field("_digEndTimer", &Dig::_digEndTimer)
      .Field("_stonesList", &Dig::_stonesList)
      .Field("_currentStoneIndex", &Dig::_currentStoneIndex)
      .Field("_coinPrefab", &Dig::_coinPrefab)
      .Field("_coinCount", &Dig::_coinCount)
      .Field("_coinVerticalForce", &Dig::_coinVerticalForce)
      .Field("_coinHorizontalForce", &Dig::_coinHorizontalForce)
      .Field("_tempBuyIsland", &Dig::_tempBuyIsland)
      .Field("_buyCoinSpawnDelay", &Dig::_buyCoinSpawnDelay)
      .Field("_buyCoinSpawnTimer", &Dig::_buyCoinSpawnTimer)
      .Field("_buyCoinSpawnCount", &Dig::_buyCoinSpawnCount)
      .Field("_currentCoinTarget", &Dig::_currentCoinTarget)
      .Field("_buyCoinsList", &Dig::_buyCoinsList)
      .Property("IsWalking", &Dig::IsWalking)
      .Method("Move", &Dig::Move)
      .Method("Stop", &Dig::Stop)
      .Method("SingleDig", &Dig::SingleDig)
      .Method("AddStone", &Dig::AddStone)
      .Method("ClearStack", &Dig::ClearStack)
      .Method("ReturnToPool", &Dig::ReturnToPool);
}
HOST_REGISTER_COMPONENT(Dig)

void CallDig::Reflect(host::TypeBuilder<CallDig>& t) {
  // Both classes expose a SingleDig; this one forwards to the digger in _dig and drops the stroke
  // when that reference is empty. The digger then ignores it while _digTimer is above zero.
  t.Field("_dig", &CallDig::_dig).Method("SingleDig", &CallDig::SingleDig);
}
HOST_REGISTER_COMPONENT(CallDig)

}  // namespace game
