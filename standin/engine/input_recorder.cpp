/*
 * Writes a header and then fixed-size frames to a single open file. The file handle and the
 * input's recording byte change together: starting sets both, and Stop, shared by the frame limit,
 * slot 12 and the exit, clears both.
 */
#include "standin/engine/input_recorder.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "standin/engine/run_state.h"

namespace standin {
namespace {

// Main thread only: the loop's ticks and slot 12, which a plugin calls from its tick.
std::FILE* g_file = nullptr;
std::uint32_t g_framesWritten = 0;

// With no file open this only clears the byte, so it can be called repeatedly.
void Stop(LowLevelInput& input) {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  input.recordingRunning = 0;
}

}  // namespace

bool StartInputRecorder(LowLevelInput& input, const std::wstring& path) {
  if (CurrentRun().options.recorder == RecorderMode::kNever) return false;
  // Closes a recording still running; if the open below fails, the byte stays 0.
  Stop(input);
  g_file = _wfopen(path.c_str(), L"wb");
  if (!g_file) {
    std::printf("standin: cannot record input to %ls\n", path.c_str());
    return false;
  }
  InputFileHeader header{};
  std::memcpy(header.magic, kInputRecordingMagic, sizeof header.magic);
  header.version = 1;
  header.frameSize = sizeof(InputFrame);
  std::fwrite(&header, sizeof header, 1, g_file);
  g_framesWritten = 0;
  input.recordingRunning = 1;
  return true;
}

void RecordInputFrame(LowLevelInput& input, InputFrame frame) {
  if (!input.recordingRunning || input.recorderPaused || !g_file) return;
  // Numbers count written frames, so paused ticks leave no gap.
  frame.frame = g_framesWritten++;
  std::fwrite(&frame, sizeof frame, 1, g_file);
  CurrentRun().counters.recordedFrames.fetch_add(1, std::memory_order_relaxed);
  const Options& options = CurrentRun().options;
  // With stop-after:3, the frame numbered 2 is written and then the file closes.
  if (options.recorder == RecorderMode::kStopAfter && g_framesWritten >= static_cast<std::uint32_t>(options.recorderStopAfter))
    Stop(input);
}

void CloseInputRecorder(LowLevelInput& input) { Stop(input); }

}  // namespace standin

// Slot 12 of hpl::cLowLevelInputSDL: stops the input recording.
extern "C" void game_LowLevelInput_StopRecording(standin::LowLevelInput* input) { standin::Stop(*input); }
