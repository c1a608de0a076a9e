#pragma once
// Sound and touch feedback for the game's events. The game names what happened; the engine
// picks the sound, keeps the loud moments from clipping (a limited number of voices, some
// sounds throttled, landing coins rising in pitch along a burst) and plays it after the
// frame. A sale, an unlocked island and a shovel upgrade also give a short vibration where
// the device has one (a phone's browser); elsewhere that part does nothing.
#include <cstdint>

namespace host {

enum class Sound : uint8_t {
  DigHit,          // a dig stroke sank a piece
  StoneLanded,     // a stone landed on the digger's back
  Sale,            // stones sold at the market
  CoinLanded,      // a coin reached the digger
  PaymentTick,     // a payment into an island's buy pad
  IslandUnlocked,  // an island is bought
  ShovelUpgraded,  // the shovel went up a level
  Refused,         // a tap asked for something the player cannot afford
};
constexpr int kSoundCount = 8;

namespace audio {
// Asks for the sound of an event; requests of one frame are played after it.
void Play(Sound sound);
// Sound off (true) or on; vibration on or off. Both are settings of the player.
void SetMuted(bool muted);
bool Muted();
void SetVibration(bool enabled);
}  // namespace audio

}  // namespace host
