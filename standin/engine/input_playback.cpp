/*
 * Loads a whole recording into a circular linked list at the low-level input, then hands it out
 * one frame per BeginInputUpdate call. That call unlinks the first node and leaves its input in
 * statics here, where TakePlayedFrame picks it up. The list, the frame counts and the running flag
 * live in the input object.
 */
#include "standin/engine/input_playback.h"

#include <cstdio>
#include <cstring>

#include "standin/engine/input_recorder.h"
#include "standin/engine/run_state.h"

namespace standin {
namespace {

// Main thread only.
TickInput g_played;
bool g_takenThisTick = false;
std::int64_t g_takenIndex = -1;

// An empty list is a sentinel linked to itself, so Append needs no null checks.
ListNode* NewSentinel() {
  ListNode* node = new ListNode{};
  node->next = node->previous = node;
  return node;
}

void Append(ListNode* sentinel, void* value) {
  ListNode* node = new ListNode{sentinel, sentinel->previous, value};
  // The old last node is found through sentinel->previous, so it must be linked before that
  // pointer changes.
  sentinel->previous->next = node;
  sentinel->previous = node;
}

PlaybackRecord* RecordOf(const InputFrame& frame) {
  PlaybackRecord* record = new PlaybackRecord{};
  // Negative motion survives the unsigned field: -3 is stored as 4294967293 and cast back when the
  // frame is taken.
  record->mouseX = static_cast<std::uint32_t>(frame.mouseX);
  record->mouseY = static_cast<std::uint32_t>(frame.mouseY);
  record->keysHeld = frame.keysHeld;
  record->focused = frame.focused;
  record->keyEvents = frame.keyEvents;
  record->events = NewSentinel();
  // A frame holds three keys at most: with 5 events, keyEvents stays 5 but eventCount is 3.
  const std::uint8_t kept = frame.keyEvents < 3 ? frame.keyEvents : 3;
  for (std::uint8_t i = 0; i < kept; ++i) Append(record->events, new RecordedKey(frame.keys[i]));
  record->eventCount = kept;
  return record;
}

}  // namespace

bool StartInputPlayback(LowLevelInput& input, const std::wstring& path) {
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  InputFileHeader header{};
  if (!file || std::fread(&header, sizeof header, 1, file) != 1 ||
      std::memcmp(header.magic, kInputRecordingMagic, sizeof header.magic) != 0 ||
      header.frameSize != sizeof(InputFrame)) {
    if (file) std::fclose(file);
    std::printf("standin: no input playback, %ls is not a recording\n", path.c_str());
    return false;
  }
  // A list left from an earlier playback stays allocated: a plugin may hold its nodes.
  ListNode* sentinel = NewSentinel();
  std::uint64_t frames = 0;
  InputFrame frame;
  // An incomplete frame at the file's end fails the read and is dropped.
  while (std::fread(&frame, sizeof frame, 1, file) == 1) {
    Append(sentinel, RecordOf(frame));
    ++frames;
  }
  std::fclose(file);
  input.playbackList = sentinel;
  input.playbackFramesLeft = frames;
  input.playbackFrames = static_cast<std::int32_t>(frames);
  input.playbackRunning = 1;
  return true;
}

bool TakePlayedFrame(TickInput& tickInput, std::int64_t& index) {
  if (!g_takenThisTick) return false;
  // Cleared on taking, so a second call before the next played frame returns false.
  g_takenThisTick = false;
  tickInput = g_played;
  index = g_takenIndex;
  return true;
}

}  // namespace standin

using namespace standin;

// The real call at BeginInputUpdate's start, on the focus byte (+8): the
// stand-in reads focus later, with the events.
extern "C" void game_InputFocusPoll(std::uint8_t*) {}

// BeginInputUpdate's body: the playback's frame for this tick.
extern "C" void game_BeginInputUpdateAt(LowLevelInput* input) {
  // A pause leaves the list untouched, and playback resumes at the same frame.
  if (!input->playbackRunning || input->recorderPaused) return;
  ListNode* sentinel = input->playbackList;
  ListNode* first = sentinel ? sentinel->next : nullptr;
  // Taking the last frame leaves the flag set; the following unpaused call clears it.
  if (first == nullptr || first == sentinel || input->playbackFramesLeft == 0) {
    input->playbackRunning = 0;
    return;
  }
  sentinel->next = first->next;
  first->next->previous = sentinel;
  input->playbackFramesLeft -= 1;
  const PlaybackRecord& record = *static_cast<const PlaybackRecord*>(first->value);
  g_played.keysHeld = static_cast<std::uint16_t>(record.keysHeld);
  g_played.mouseX = static_cast<std::int32_t>(record.mouseX);
  g_played.mouseY = static_cast<std::int32_t>(record.mouseY);
  // Counts from 0: with 10 frames, the first take leaves 9, and 10 - 9 - 1 = 0.
  g_takenIndex = static_cast<std::int64_t>(input->playbackFrames) - static_cast<std::int64_t>(input->playbackFramesLeft) - 1;
  g_takenThisTick = true;
  CurrentRun().counters.playedFrames += 1;
}
