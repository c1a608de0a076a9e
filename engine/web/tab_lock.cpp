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
  if (typeof navigator === "undefined" || !navigator.locks || !navigator.locks.request) {
    Module["diggerTabLock"] = 1;
    return;
  }
  navigator.locks.request("digger-progress", { ifAvailable: true }, function(lock) {
    if (lock) return hold();
    Module["diggerTabLock"] = 2;
    navigator.locks.request("digger-progress", hold);
  });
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
