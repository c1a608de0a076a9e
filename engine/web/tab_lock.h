#pragma once
// One tab at a time plays on the browser's saved progress: the first tab of the game takes
// a Web Lock ("digger-progress") and holds it until it closes; a later tab finds it held,
// plays without saving, and queues for the lock, which the browser hands it when the first
// tab goes. Without the Web Locks API (pages outside a secure context, such as the game
// served over plain http to a phone on the same network) the tabs ask each other on a
// BroadcastChannel instead; a browser with neither plays without a lock.
namespace engine::web {

enum class TabLock { Pending, Held, OtherTab };

// Asks for the lock; the answer comes a moment later (TabLockState).
void RequestTabLock();
// Pending until the browser answers; OtherTab until the other tab closes, then Held.
TabLock TabLockState();

}  // namespace engine::web
