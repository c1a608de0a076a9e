#pragma once
// The page's ?record: the session's recording kept in localStorage as it is made (a chunk
// about every second, and when the page is left), so a tab that is closed or killed leaves it
// behind; a small button on the page downloads it, with the state the session is in as its
// end. Recordings of earlier visits that were never downloaded are offered by a second button
// until they are; downloaded ones are let go at the next visit. The recording stops, and
// says so on its button, before it takes the room the game's progress needs.
#include <functional>
#include <memory>
#include <string>

#include "engine/record/session_recorder.h"

namespace engine::web {

std::unique_ptr<record::LineSink> OpenPageRecording();

// Where the download button gets the recording's end (SessionRecorder::Closing).
void SetPageRecordingClosing(std::function<std::string()> closing);

}  // namespace engine::web
