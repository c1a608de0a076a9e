#include "engine/web/tab_lock.h"

#include <emscripten.h>

// The state lives on the page (Module.diggerTabLock): 0 pending, 1 held, 2 another tab has it.
// clang-format off
EM_JS(void, digger_request_tab_lock, (), {
  Module["diggerTabLock"] = 0;
  var hold = function() {
    Module["diggerTabLock"] = 1;
    return new Promise(function() {});  // held until the tab goes
  };
  if (typeof navigator !== "undefined" && navigator.locks && navigator.locks.request) {
    navigator.locks.request("digger-progress", { ifAvailable: true }, function(lock) {
      if (lock) return hold();
      Module["diggerTabLock"] = 2;
      navigator.locks.request("digger-progress", hold);
    });
    return;
  }
  if (typeof BroadcastChannel === "undefined") {
    Module["diggerTabLock"] = 1;
    return;
  }
  // Without Web Locks (outside a secure context): ask the other tabs on a channel. The
  // holder answers; an unanswered question takes the lock; of two tabs asking at once the
  // one with the smaller id goes first. A waiting tab asks again when the holder says it
  // goes, and every two seconds (a holder that crashed says nothing).
  var channel = new BroadcastChannel("digger-progress");
  var id = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var held = false, answered = false, asking = false;
  var ask = function() {
    if (held || asking) return;
    asking = true;
    answered = false;
    channel.postMessage({ kind: "who", id: id });
    setTimeout(function() {
      asking = false;
      if (answered) {
        Module["diggerTabLock"] = 2;
      } else {
        held = true;
        Module["diggerTabLock"] = 1;
      }
    }, 300);
  };
  channel.onmessage = function(event) {
    var m = event.data || {};
    if (m.kind === "who" && (held || (asking && id < m.id))) channel.postMessage({ kind: "here", id: id });
    else if (m.kind === "here" && !held) answered = true;
    else if (m.kind === "gone" && !held) ask();
  };
  addEventListener("pagehide", function() {
    if (held) channel.postMessage({ kind: "gone", id: id });
  });
  setInterval(function() { if (Module["diggerTabLock"] === 2) ask(); }, 2000);
  ask();
});

EM_JS(int, digger_tab_lock_state, (), {
  return Module["diggerTabLock"] | 0;
});
// clang-format on

namespace engine::web {

void RequestTabLock() { digger_request_tab_lock(); }

TabLock TabLockState() {
  switch (digger_tab_lock_state()) {
    case 1:
      return TabLock::Held;
    case 2:
      return TabLock::OtherTab;
    default:
      return TabLock::Pending;
  }
}

}  // namespace engine::web
