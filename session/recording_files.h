#pragma once
// The recording's files as the session writes and reads them: the camera track
// (one writer at a time, owned by the main thread), the recorded track kept for
// a playback, and the summary text.
#include <cstdint>
#include <string>

#include "session/camera_track.h"

namespace tamrisk {

// Closes the open track, if any; creates (replaces) the track file and writes its
// header. On failure warns "cannot create <path>; no camera track" and the track
// writes nothing. A write that fails later cuts the file back to its last whole
// sample, closes it and warns once "cannot write <path>; the camera track ends at
// tick <n>"; the rest of the track writes nothing.
void CreateTrack(const std::wstring& path);
// Adds a sample to the buffer, never allocating: a full buffer (256 samples) is
// flushed first. Dropped when no file is open.
void AppendSample(const CameraSample& sample);
// Writes the buffered samples in one write and empties the buffer.
void FlushTrack();
// Flushes, then closes the file.
void CloseTrack();
// Buffered bytes not yet written (playback flushes at 8192).
uint64_t BufferedTrackBytes();

// The sample of the current camera pose and marker for a session tick.
CameraSample BuildSample(int32_t tick);

// Reads a recorded track for playback; false when the file is missing, not a track,
// carries a rate or pass limit outside 0..100000, has more samples than session
// ticks can number or than memory can hold, or cannot be read whole. A false
// leaves the track read before in place.
bool ReadTrack(const std::wstring& path);
// The recorded sample at a session tick; null when the tick is negative or past the end.
const CameraSample* RecordedSampleAt(int32_t tick);
// The header read by the last successful ReadTrack (rate 0 before any).
const TrackHeader& RecordedTrackHeader();
uint32_t RecordedSampleCount();

// Writes <Recording>.session.txt; its markers are the last appended sample's when
// stopped (the current marker at the start or when none was appended). Failures are silent.
void WriteSummary(const std::wstring& path, uint32_t ticks, bool stopped);

}  // namespace tamrisk
