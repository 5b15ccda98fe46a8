#pragma once
// The recording's files as the session writes and reads them: the camera track
// (one writer at a time, owned by the main thread), the recorded track kept for
// a playback, and the summary text.
#include <cstdint>
#include <string>

#include "session/camera_track.h"

namespace tamrisk {

// Creates (replaces) the track file and writes its header; on failure warns
// "cannot create <path>; no camera track" and later flushes write nothing.
void CreateTrack(const std::wstring& path);
// Adds a sample to the buffer (no allocation while the buffer has room).
void AppendSample(const CameraSample& sample);
// Writes the buffered samples in one write and empties the buffer.
void FlushTrack();
// Flushes, then closes the file.
void CloseTrack();
// Buffered bytes not yet written (playback flushes at 8192).
uint64_t BufferedTrackBytes();

// The sample of the current camera pose and marker for a session tick.
CameraSample BuildSample(int32_t tick);

// Reads a recorded track for playback; false when the file is missing or not a track.
bool ReadTrack(const std::wstring& path);
// The recorded sample at a session tick; null when the tick is negative or past the end.
const CameraSample* RecordedSampleAt(int32_t tick);
// The header read by the last successful ReadTrack (rate 0 before any).
const TrackHeader& RecordedTrackHeader();
uint32_t RecordedSampleCount();

// Writes <Recording>.session.txt; failures are silent.
void WriteSummary(const std::wstring& path, uint32_t ticks, bool stopped);

}  // namespace tamrisk
