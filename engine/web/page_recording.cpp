/*
 * Gathers the recording's text on the page and stores it in localStorage as numbered chunks, with
 * an index item that lists the recordings. digger_recording_open has to run first, since it puts
 * on Module the write and tick functions that the other two helpers call. PageSink hands each
 * Write to the pending text and each Flush to tick, which stores a chunk when one is due. For a
 * download, the page calls back into C++ to get the closing text.
 */
#include "engine/web/page_recording.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, digger_recording_open, (), {
  var PREFIX = "digger.recording.";
  var LIMIT = 2000000;  // characters: the progress and the settings keep their room
  var ls = null;
  try { ls = window.localStorage; } catch (e) { ls = null; }
  var index = [];
  try { index = JSON.parse((ls && ls.getItem(PREFIX + "index")) || "[]"); } catch (e) { index = []; }
  if (!Array.isArray(index)) index = [];
  var kept = [];
  index.forEach(function (r) {
    // Written as !(chunks >= 0) so that a missing count is rejected too: undefined < 0 would be
    // false and let it through.
    if (!r || typeof r.id !== "string" || !(r.chunks >= 0)) return;
    if (r.downloaded) {
      for (var i = 0; i < r.chunks; i++) ls.removeItem(PREFIX + r.id + "." + i);
    } else {
      kept.push(r);
    }
  });
  var rec = { id: String(Date.now()), chunks: 0, size: 0, downloaded: false, started: new Date().toISOString() };
  kept.push(rec);
  var st = { pending: "", last: performance.now(), stopped: !ls };
  var button = document.createElement("button");
  var earlier = document.createElement("button");
  function style(b, bottom) {
    b.type = "button";
    b.style.cssText = "position:fixed;left:8px;bottom:" + bottom + "px;z-index:10;font:12px sans-serif;" +
                      "padding:6px 10px;border:0;border-radius:6px;background:rgba(20,30,45,0.8);color:#fff";
    document.body.appendChild(b);
  }
  button.id = "digger-record-download";
  earlier.id = "digger-record-earlier";
  style(button, 8);
  style(earlier, 44);
  function saveIndex() {
    try { ls.setItem(PREFIX + "index", JSON.stringify(kept)); } catch (e) {}
  }
  function label() {
    button.textContent = st.stopped ? "Recording stopped (storage full): download" : "\u23fa Download recording";
    var waiting = kept.filter(function (r) { return r !== rec && !r.downloaded; });
    earlier.hidden = waiting.length === 0;
    earlier.textContent = "Download earlier recording (" + waiting.length + ")";
  }
  function flush() {
    if (!st.pending || !ls) return;
    // Tested before writing: with 1,990,000 characters stored and 20,000 pending, recording stops,
    // and the 20,000 stay in pending for the download. The size counts this recording alone.
    if (rec.size + st.pending.length > LIMIT) { st.stopped = true; label(); return; }
    try {
      // The counters move and pending is emptied only after setItem has returned. If it throws,
      // the text is still in pending.
      ls.setItem(PREFIX + rec.id + "." + rec.chunks, st.pending);
      rec.chunks++;
      rec.size += st.pending.length;
      st.pending = "";
      st.last = performance.now();
      // Stored with each chunk, because the next visit finds the chunks only through the count in
      // the index.
      saveIndex();
    } catch (e) {
      st.stopped = true;
      label();
    }
  }
  function textOf(r) {
    var s = "";
    for (var i = 0; i < r.chunks; i++) s += ls.getItem(PREFIX + r.id + "." + i) || "";
    return s;
  }
  function offer(r, text) {
    var a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([text], { type: "application/json" }));
    a.download = "digger-recording-" + r.started.replace(/[:.]/g, "-") + ".json";
    document.body.appendChild(a);
    a.click();
    // The browser may still be reading the blob after click returns, so the URL and the link are
    // kept for ten seconds.
    setTimeout(function () { URL.revokeObjectURL(a.href); a.remove(); }, 10000);
    r.downloaded = true;
    saveIndex();
    label();
  }
  button.addEventListener("click", function () {
    // After a successful flush pending is empty, and after a refused one it holds the tail.
    // Joining stored text, pending and closing therefore repeats nothing.
    flush();
    var closing = UTF8ToString(Module["_digger_recording_closing"]());
    offer(rec, (ls ? textOf(rec) : "") + st.pending + closing);
  });
  earlier.addEventListener("click", function () {
    var waiting = kept.filter(function (r) { return r !== rec && !r.downloaded; });
    // One recording for each click, the oldest first, since each visit adds its own at the end of
    // the index.
    if (waiting.length) offer(waiting[0], textOf(waiting[0]));
  });
  window.addEventListener("pagehide", flush);
  document.addEventListener("visibilitychange", function () { if (document.hidden) flush(); });
  Module["diggerRecording"] = {
    write: function (text) {
      if (st.stopped) return false;
      st.pending += text;
      return true;
    },
    tick: function () {
      // The time runs from the last stored chunk. The length test stores a burst early: 70,000
      // characters after 200 ms do not wait for the second to pass.
      if (performance.now() - st.last > 1000 || st.pending.length > 65536) flush();
    },
  };
  saveIndex();
  label();
});

EM_JS(int, digger_recording_write, (const char* text), {
  return Module["diggerRecording"].write(UTF8ToString(text)) ? 1 : 0;
});

EM_JS(void, digger_recording_tick, (), {
  Module["diggerRecording"].tick();
});
// clang-format on

namespace engine::web {

namespace {

std::function<std::string()> g_closing;
// Keeps the closing text alive after digger_recording_closing returns, because the page reads it
// through the returned pointer. The next call replaces it.
std::string g_closingText;

class PageSink : public record::LineSink {
 public:
  bool Write(std::string_view text) override {
    // A string_view need not end in a zero byte, which UTF8ToString relies on, hence the copy.
    const std::string s(text);
    return digger_recording_write(s.c_str()) != 0;
  }
  void Flush() override { digger_recording_tick(); }
};

}  // namespace

std::unique_ptr<record::LineSink> OpenPageRecording() {
  digger_recording_open();
  return std::make_unique<PageSink>();
}

void SetPageRecordingClosing(std::function<std::string()> closing) { g_closing = std::move(closing); }

}  // namespace engine::web

// The download button's end of the recording: the state the session is in, and "]".
extern "C" EMSCRIPTEN_KEEPALIVE const char* digger_recording_closing() {
  engine::web::g_closingText = engine::web::g_closing ? engine::web::g_closing() : std::string("]\n");
  return engine::web::g_closingText.c_str();
}
