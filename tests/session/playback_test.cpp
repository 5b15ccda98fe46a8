// Playback over a fake game: the tick rate matched before the load, the camera
// compared and the markers replayed frame by frame, the stall and the finished
// line; and the merge of recorded frames on a list laid out as the game's.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/log_format.h"
#include "session/input_merge.h"
#include "session/playback.h"
#include "tests/session/fake_session_host.h"

namespace tamrisk::testing {
namespace {

using namespace session_field;

// Short delays keep the runs brief, counted in fake ticks of 1/60 s rather than real time. Tests
// change single fields before they build the session from it.
SessionConfig PlaybackConfig() {
  SessionConfig config;
  config.mode = kSessionPlayback;
  config.recording = L"C:\\bench\\run1";
  config.sessionTrackPath = L"C:\\plugin\\Tamrisk.session.track";
  config.startDelaySeconds = 1;
  config.exitDelaySeconds = 1;
  config.startTimeoutSeconds = 10;
  return config;
}

// A recorded track matching the fake camera: 1 m along x per frame.
std::vector<CameraSample> RecordedTrack(int frames, const std::vector<uint32_t>& markers = {}) {
  std::vector<CameraSample> track(frames);
  for (int i = 0; i < frames; ++i) {
    track[i].tick = i;
    track[i].x = static_cast<float>(i);
    track[i].poseRead = 1;
    // Frames beyond the end of the marker list get marker 0, so a short list or none is enough.
    track[i].marker = static_cast<size_t>(i) < markers.size() ? markers[i] : 0;
  }
  return track;
}

// Joins the fake game, the controller and the playback steps, and leaves the controller waiting
// for the menu, ready to tick. Recording and game both start at 60 Hz, so the rate step has
// nothing to do unless a test changes one of them.
struct PlaybackSession {
  explicit PlaybackSession(const SessionConfig& c = PlaybackConfig())
      : config(c), controller(game, config, DeriveSessionPaths(config, L"C:\\Temp\\")), playback(c.followGameTime) {
    game.recordedHeader.rate = 60;
    game.recordedHeader.passLimit = 4;
    // Handed over once here: tests that later change recordedHeader.rate leave this value at 60.
    controller.SetRecordedRate(60);
    controller.SetPlaybackSteps(&playback);
    controller.Activate(kStateWaitMenu);
  }
  void Tick() { game.Tick(controller); }
  // Ticks until the state is reached or the time is up, 3600 ticks by default, then fails with the
  // whole log as the message. A failed assertion ends this helper, not the test that called it.
  void TickUntil(int32_t state, double limitSeconds = 60) {
    for (int i = 0; i < limitSeconds * 60 && controller.State() != state; ++i) Tick();
    ASSERT_EQ(controller.State(), state) << game.LogText();
  }

  // The order of the members matters, as they are built from top to bottom: the controller takes
  // the game and the config, so both must come before it. The playback goes away before the
  // controller that holds a pointer to it.
  FakeSessionHost game;
  SessionConfig config;
  SessionController controller;
  Playback playback;
};

TEST(PlaybackRateTest, SetsTheRecordingsRateAndLoadsOnceTheGameRunsAtIt) {
  PlaybackSession s;
  s.game.recordedHeader.rate = 120;
  s.game.rate = 60;
  // The module listed here must not count as a frame-rate mod, or the rate would be left alone and
  // the load refused.
  s.game.modules = {L"Tamrisk.asi"};
  // Stops at the very tick that makes the rate call, so the check below can see that the load has
  // not been made yet. The bound of 120 ticks is twice the 1 s start delay.
  for (int i = 0; i < 120 && s.game.rateCalls.empty(); ++i) s.Tick();
  ASSERT_EQ(s.game.rateCalls.size(), 1u) << s.game.LogText();
  EXPECT_EQ(s.game.rateCalls[0].rate, 120);
  EXPECT_EQ(s.game.rateCalls[0].divisor, 30);
  EXPECT_TRUE(s.game.Logged(kInfo, L"tick rate 60 -> 120 Hz (divisor 30) to match the recording"));
  EXPECT_EQ(s.game.loadCalls, 0);  // the rate is read again next tick
  // The fake took the new rate at the call, so this tick reads 120 Hz, finds it equal to the
  // recording's and loads.
  s.Tick();
  EXPECT_EQ(s.game.loadCalls, 1);
  EXPECT_EQ(s.controller.State(), kStatePlaybackRequested);
}

TEST(PlaybackRateTest, LeavesTheRateToAFrameRateModOrFailsWhenItDoesNotTake) {
  struct Case {
    const wchar_t* name;
    int32_t forceRate;
    std::vector<std::wstring> modules;
    bool pinned;
    int rateCalls;
    const wchar_t* failure;  // null: the load goes ahead
  };
  const wchar_t* refused =
      L"recording made at 120 Hz, the game runs at 60 Hz: set the frame-rate mod to 120 Hz or play a recording "
      L"resampled to 60 Hz";
  // With forceRate 0 a loaded frame-rate mod keeps control, 1 sets the rate in spite of one, and 2
  // leaves it alone. The pinned case differs from a refusal: the call is made, but the rate read
  // afterwards is still 60, so the message is another one.
  const Case cases[] = {
      {L"auto with Mossgate", 0, {L"Mossgate.asi"}, false, 0, refused},
      {L"auto with Rilmont", 0, {L"Rilmont.asi"}, false, 0, refused},
      {L"never", 2, {}, false, 0, refused},
      {L"always with Mossgate", 1, {L"Mossgate.asi"}, false, 1, nullptr},
      {L"pinned by another mod", 0, {}, true, 1,
       L"the tick rate stays at 60 Hz but the recording needs 120 Hz (another mod sets the rate)"},
  };
  for (const Case& c : cases) {
    SessionConfig config = PlaybackConfig();
    config.forceRate = c.forceRate;
    PlaybackSession s(config);
    s.game.recordedHeader.rate = 120;
    s.game.modules = c.modules;
    s.game.rateIsPinned = c.pinned;
    // Ends as soon as the controller leaves the menu wait, by a load or by a failure. The bound of
    // 6 s is below the 10 s start timeout, so running into that timeout cannot pass for the
    // expected failure.
    for (int i = 0; i < 6 * 60 && s.controller.State() == kStateWaitMenu; ++i) s.Tick();
    EXPECT_EQ(static_cast<int>(s.game.rateCalls.size()), c.rateCalls) << c.name;
    if (c.failure) {
      EXPECT_EQ(s.controller.State(), kStateFailed) << c.name;
      EXPECT_TRUE(s.game.Logged(kError, c.failure)) << c.name << "\n" << s.game.LogText();
      // A mismatch must be found before the load: a recording is not to be started at the wrong
      // rate.
      EXPECT_EQ(s.game.loadCalls, 0) << c.name;
    } else {
      EXPECT_EQ(s.controller.State(), kStatePlaybackRequested) << c.name;
    }
  }
}

TEST(PlaybackRateTest, ARecordingWithoutARateLoadsAtOnce) {
  PlaybackSession s;
  // Rate 0 in the header means that none is known, so the game's 144 Hz is accepted without a call
  // to change it.
  s.game.recordedHeader.rate = 0;
  s.game.rate = 144;
  s.TickUntil(kStatePlaybackRequested);
  EXPECT_TRUE(s.game.rateCalls.empty());
}

TEST(PlaybackPlayTest, FollowsEveryFrameComparesTheCameraReplaysMarkersAndFinishes) {
  PlaybackSession s;
  s.game.playbackFrames = 600;
  s.game.recorded = RecordedTrack(600, std::vector<uint32_t>(300, 0));
  // The markers form three runs: 0 for frames 0 to 299, 1 for 300 to 449 and 2 for 450 to 599.
  for (int i = 300; i < 600; ++i) s.game.recorded[i].marker = i < 450 ? 1 : 2;
  s.TickUntil(kStatePlaying);
  EXPECT_TRUE(s.game.Logged(kInfo, L"playback started: 600 frames at 60 Hz (recorded at 60 Hz)"))
      << s.game.LogText();
  ASSERT_EQ(s.game.tracksCreated, std::vector<std::wstring>{L"C:\\plugin\\Tamrisk.session.track"});
  s.TickUntil(kStateFinished);
  EXPECT_TRUE(s.game.Logged(kInfo,
                            L"playback finished after 600 ticks; camera vs recording: max 0.000 m, mean 0.0000 m "
                            L"over 600 ticks, first divergence at tick -1"))
      << s.game.LogText();
  // A marker is replayed when it changes, not once per frame, so 300 marked frames give two calls.
  // The run of zeros gives none, as the fake's marker starts at 0.
  EXPECT_EQ(s.game.replayedMarkers, (std::vector<uint32_t>{1, 2}));
  ASSERT_EQ(s.game.samples.size(), 600u);
  // One sample per frame, numbered from 0 without a gap or a repeat: a session that noticed the
  // playback a tick late would miss frame 0 here.
  for (int i = 0; i < 600; ++i) ASSERT_EQ(s.game.samples[i].tick, i);
  // Flushed whenever more than 8191 bytes wait: every 256 samples, then at the close.
  EXPECT_EQ(s.game.flushes, 2);
  EXPECT_EQ(s.game.closes, 1);
  // Back to -1, the value for no session tick, once the playback is over.
  EXPECT_EQ(s.game.sessionTick, -1);
  EXPECT_EQ(s.game.status.comparedTicks, 600u);
}

TEST(PlaybackPlayTest, TheFirstDistanceAboveAQuarterMetreIsTheDivergence) {
  struct Case {
    float offset;
    int32_t divergence;
  };
  // The limit itself still counts as following: 0.25 gives no divergence and 0.2501 does. The
  // negative offset shows that the size of the distance counts, not its sign.
  for (const Case c : {Case{0.25f, -1}, Case{0.2501f, 200}, Case{-2.0f, 200}}) {
    PlaybackSession s;
    s.game.playbackFrames = 300;
    s.game.recorded = RecordedTrack(300);
    // The camera stays off from frame 200 to the end, so 100 frames are out of place, yet the tick
    // reported must be the first and the log line must appear once.
    s.game.cameraOffsetFrom = 200;
    s.game.cameraOffset = c.offset;
    s.TickUntil(kStateFinished);
    EXPECT_EQ(s.game.status.firstDivergence, c.divergence) << c.offset;
    EXPECT_EQ(s.game.CountLogged(L"camera diverged from the recording at tick "), c.divergence < 0 ? 0u : 1u);
  }
}

TEST(PlaybackPlayTest, AStalledPlaybackFailsWithThePausedFlagAndClosesTheTrack) {
  PlaybackSession s;
  s.game.playbackFrames = 900;
  s.game.recorded = RecordedTrack(900);
  s.TickUntil(kStatePlaying);
  // Frame 0 is already taken when the state becomes playing; 99 more make the 100 named in the
  // message.
  for (int i = 0; i < 99; ++i) s.Tick();
  // While paused the fake takes no frames but leaves the playing byte set, so to the controller
  // the playback is still on with a count that no longer moves.
  s.game.SetField<uint8_t>(s.game.input, kInputPaused, 1);
  // The message speaks of 10 s without progress; 11 s leaves a margin without letting a much later
  // failure pass.
  s.TickUntil(kStateFailed, 11);
  EXPECT_TRUE(s.game.Logged(kError, L"playback stalled at frame 100 of 900 for 10 s (recorder paused flag 1)"))
      << s.game.LogText();
  // A failure must close the track and reset the session tick just as a normal finish does.
  EXPECT_EQ(s.game.closes, 1);
  EXPECT_EQ(s.game.sessionTick, -1);
}

TEST(PlaybackPlayTest, VariableUpdatePerFrameIsPutBackEveryTickAndNamedOnce) {
  SessionConfig config = PlaybackConfig();
  config.variableUpdatePerFrame = true;
  PlaybackSession s(config);
  s.game.playbackFrames = 120;
  s.game.recorded = RecordedTrack(120);
  s.TickUntil(kStatePlaying);
  for (int i = 0; i < 3; ++i) {
    // Set before each tick, as if the game had turned it on again. Nothing in the fake's own tick
    // touches this byte, so a 0 afterwards is the session's work.
    s.game.SetField<uint8_t>(s.game.engine, kEngineVariableUpdate, 1);
    s.Tick();
    EXPECT_EQ(s.game.Field<uint8_t>(s.game.engine, kEngineVariableUpdate), 0);
  }
  // Three resets but one line: the message is logged the first time and not repeated each tick.
  EXPECT_EQ(s.game.CountLogged(L"VariableUpdate back to once per frame (normal play)"), 1u);
}

TEST(PlaybackPlayTest, NoTrackNoComparisonButTheSessionTrackIsWritten) {
  SessionConfig config = PlaybackConfig();
  config.followGameTime = true;
  PlaybackSession s(config);
  // No samples are set in this test and the header's rate is 0, which stands for a recording
  // without a camera track.
  s.game.recordedHeader.rate = 0;
  s.game.playbackFrames = 60;
  // Nothing merges frames in this fake, so the count is stored by hand to see it reach the
  // finished line.
  s.controller.FramesMerged().store(7);
  s.TickUntil(kStateFinished);
  EXPECT_TRUE(s.game.Logged(kInfo, L"playback started: 60 frames at 60 Hz (recorded at 0 Hz), no camera track to compare"));
  EXPECT_TRUE(s.game.Logged(kInfo,
                            L"playback finished after 60 ticks; camera vs recording: max 0.000 m, mean 0.0000 m over "
                            L"0 ticks, first divergence at tick -1; input followed game time (7 recorded frames "
                            L"merged into longer ticks)"))
      << s.game.LogText();
  // Samples are still written for each of the 60 ticks although none could be compared.
  EXPECT_EQ(s.game.samples.size(), 60u);
}

// ---------------------------------------------------------------- the merge

// The engine's playback list in plain memory: frames with counters, values,
// bytes and events, at the game's offsets.
class FakeFrameList {
 public:
  struct Frame {
    uint32_t counterA, counterB, valueA, valueB;
    uint8_t byteA, byteB;
    std::vector<uint64_t> events;
  };

  // Builds a circular list around a sentinel node. Each frame node points to a record, and each
  // record has an event list of the same kind with its own sentinel and count. The two counts in
  // the input object are set at the end to match.
  explicit FakeFrameList(const std::vector<Frame>& frames) {
    input_ = Block(128);
    const uintptr_t sentinel = Node(0);
    Put<uintptr_t>(input_ + kInputFrameList, sentinel);
    for (const Frame& frame : frames) {
      const uintptr_t record = Block(40);
      Put(record + input_list::kRecordCounterA, frame.counterA);
      Put(record + input_list::kRecordCounterB, frame.counterB);
      Put(record + input_list::kRecordValueA, frame.valueA);
      Put(record + input_list::kRecordValueB, frame.valueB);
      Put(record + input_list::kRecordByteA, frame.byteA);
      Put(record + input_list::kRecordByteB, frame.byteB);
      const uintptr_t events = Node(0);
      Put(record + input_list::kRecordEvents, events);
      for (uint64_t event : frame.events) Append(events, Node(event));
      Put<uint64_t>(record + input_list::kRecordEventCount, frame.events.size());
      Append(sentinel, Node(record));
      // The node just appended is the sentinel's previous one. Keeping its address lets Original
      // find the frame after it has left the list.
      nodes_.push_back(Get<uintptr_t>(sentinel + input_list::kNodePrevious));
    }
    Put<uint64_t>(input_ + kInputFramesRemaining, frames.size());
    Put<int32_t>(input_ + kInputFrameCount, static_cast<int32_t>(frames.size()));
  }

  uintptr_t Input() const { return input_; }
  uint64_t Remaining() const { return Get<uint64_t>(input_ + kInputFramesRemaining); }
  // Takes the first frame, as the engine does at the start of a tick.
  void TakeFirst() {
    // The list must not be empty: otherwise the sentinel would unlink itself and the unsigned
    // count would wrap.
    const uintptr_t sentinel = Get<uintptr_t>(input_ + kInputFrameList);
    // Reads the next link at the node's own address, as the walks in Frames and Read do; this
    // holds only while kNodeNext is 0.
    const uintptr_t first = Get<uintptr_t>(sentinel);
    Unlink(first);
    Put<uint64_t>(input_ + kInputFramesRemaining, Remaining() - 1);
  }
  // The frames in list order, read back through the links (forward and back).
  std::vector<Frame> Frames() const {
    std::vector<Frame> frames;
    const uintptr_t sentinel = Get<uintptr_t>(input_ + kInputFrameList);
    for (uintptr_t node = Get<uintptr_t>(sentinel); node != sentinel; node = Get<uintptr_t>(node)) {
      // The previous node must point forward to this one. A merge that mends the links in one
      // direction only would pass a plain forward walk but fails here.
      EXPECT_EQ(Get<uintptr_t>(Get<uintptr_t>(node + input_list::kNodePrevious)), node);
      frames.push_back(Read(Get<uintptr_t>(node + input_list::kNodeRecord)));
    }
    return frames;
  }
  // An unlinked frame: still readable, its events gone.
  Frame Original(size_t index) const { return Read(Get<uintptr_t>(nodes_[index] + input_list::kNodeRecord)); }

 private:
  // The type of the value sets how many bytes are written, so calls name the type where the
  // argument's own would have another width.
  template <typename T>
  static void Put(uintptr_t address, T value) {
    std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
  }
  template <typename T>
  static T Get(uintptr_t address) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
    return value;
  }
  uintptr_t Block(size_t bytes) {
    blocks_.push_back(std::make_unique<uint8_t[]>(bytes));
    std::memset(blocks_.back().get(), 0, bytes);
    return reinterpret_cast<uintptr_t>(blocks_.back().get());
  }
  // A node pointing at itself; its value in the record slot.
  uintptr_t Node(uint64_t value) {
    // Three 8-byte slots. Pointing at itself, a node is an empty list, which is why the same
    // function makes sentinels as well as entries. The value is a record address in the frame list
    // and the event itself in an event list.
    const uintptr_t node = Block(24);
    Put(node + input_list::kNodeNext, node);
    Put(node + input_list::kNodePrevious, node);
    Put(node + input_list::kNodeRecord, value);
    return node;
  }
  static void Append(uintptr_t sentinel, uintptr_t node) {
    // Read before any link changes. In an empty list this is the sentinel itself, so the four
    // writes below need no special case.
    const uintptr_t last = Get<uintptr_t>(sentinel + input_list::kNodePrevious);
    Put(last + input_list::kNodeNext, node);
    Put(node + input_list::kNodePrevious, last);
    Put(node + input_list::kNodeNext, sentinel);
    Put(sentinel + input_list::kNodePrevious, node);
  }
  static void Unlink(uintptr_t node) {
    // The node keeps its own links and record slot; only its neighbours change. That is why an
    // unlinked frame can still be read.
    const uintptr_t next = Get<uintptr_t>(node + input_list::kNodeNext);
    const uintptr_t previous = Get<uintptr_t>(node + input_list::kNodePrevious);
    Put(previous + input_list::kNodeNext, next);
    Put(next + input_list::kNodePrevious, previous);
  }
  static Frame Read(uintptr_t record) {
    Frame frame{Get<uint32_t>(record + input_list::kRecordCounterA), Get<uint32_t>(record + input_list::kRecordCounterB),
                Get<uint32_t>(record + input_list::kRecordValueA),   Get<uint32_t>(record + input_list::kRecordValueB),
                Get<uint8_t>(record + input_list::kRecordByteA),     Get<uint8_t>(record + input_list::kRecordByteB),
                {}};
    const uintptr_t sentinel = Get<uintptr_t>(record + input_list::kRecordEvents);
    for (uintptr_t node = Get<uintptr_t>(sentinel); node != sentinel; node = Get<uintptr_t>(node)) {
      EXPECT_EQ(Get<uintptr_t>(Get<uintptr_t>(node + input_list::kNodePrevious)), node);
      frame.events.push_back(Get<uint64_t>(node + input_list::kNodeRecord));
    }
    // The stored count must agree with the events found by walking the list, so moving events
    // without updating the count fails for any frame read back.
    EXPECT_EQ(Get<uint64_t>(record + input_list::kRecordEventCount), frame.events.size());
    return frame;
  }

  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  std::vector<uintptr_t> nodes_;
  uintptr_t input_ = 0;
};

// Gives every field its own range, so a value taken from the wrong frame or field stands out.
// Frame 2 has counters 3 and 30, values 102 and 202, bytes 2 and 52, and event 1002; frames with
// an odd index have no event.
std::vector<FakeFrameList::Frame> NumberedFrames(int count) {
  std::vector<FakeFrameList::Frame> frames;
  for (int i = 0; i < count; ++i)
    frames.push_back({static_cast<uint32_t>(i + 1), static_cast<uint32_t>(10 * (i + 1)), static_cast<uint32_t>(100 + i),
                      static_cast<uint32_t>(200 + i), static_cast<uint8_t>(i), static_cast<uint8_t>(50 + i),
                      std::vector<uint64_t>(i % 2 == 0 ? 1 : 0, 1000 + i)});
  return frames;
}

TEST(InputMergeTest, ATickTakesTheRecordedFramesDueBeforeItEnds) {
  constexpr double kRate = 60;
  struct Case {
    double stepsOfTick;  // the tick's length in recorded steps
    uint64_t merged;
  };
  // 2.5 steps: frames 1 and 2 are due inside; 1.005: frame 1 is due 0.5 % of
  // a step before the end, inside the 1 % margin; 1.02 takes it.
  for (const Case c : {Case{2.5, 2}, Case{1.005, 0}, Case{1.02, 1}, Case{1.0, 0}, Case{40, 5}}) {
    FakeFrameList list(NumberedFrames(6));
    std::atomic<uint64_t> merged{0};
    // A new object for each case, since it keeps the clock of the first frame between calls.
    InputByGameTime merge(merged);
    // The three numbers are the clock at the start of the tick, its length in seconds and the
    // recording's rate. Dividing by the rate turns steps into seconds: 2.5 steps at 60 Hz are
    // about 0.042 s.
    merge.BeforeFrameTaken(list.Input(), {100.0, c.stepsOfTick / kRate, kRate});
    EXPECT_EQ(merged.load(), c.merged) << c.stepsOfTick;
    // The stored count and the links are checked separately, because the merge has to change both.
    EXPECT_EQ(list.Remaining(), 6 - c.merged) << c.stepsOfTick;
    EXPECT_EQ(list.Frames().size(), 6 - c.merged) << c.stepsOfTick;
  }
}

TEST(InputMergeTest, MergedFramesAddCountersTakeTheLastValuesAndKeepEveryEvent) {
  FakeFrameList list(NumberedFrames(4));
  std::atomic<uint64_t> merged{0};
  InputByGameTime merge(merged);
  // 2.5 steps take in frames 1 and 2, which are merged into frame 0; frame 3 is due after the end
  // and stays as it was.
  merge.BeforeFrameTaken(list.Input(), {5.0, 2.5 / 60, 60});
  const std::vector<FakeFrameList::Frame> frames = list.Frames();
  ASSERT_EQ(frames.size(), 2u);
  const FakeFrameList::Frame& first = frames[0];
  // Counters are summed so that no movement is lost, while values and bytes are states, of which
  // the latest counts: 102 and 2 come from frame 2.
  EXPECT_EQ(first.counterA, 1u + 2 + 3);
  EXPECT_EQ(first.counterB, 10u + 20 + 30);
  EXPECT_EQ(first.valueA, 102u);
  EXPECT_EQ(first.valueB, 202u);
  EXPECT_EQ(first.byteA, 2);
  EXPECT_EQ(first.byteB, 52);
  // The event of frame 0 comes first and that of frame 2 after it; frame 1 had none to add.
  EXPECT_EQ(first.events, (std::vector<uint64_t>{1000, 1002}));
  EXPECT_EQ(frames[1].counterA, 4u);
  // The merged frames stay allocated, their events moved out.
  EXPECT_EQ(list.Original(1).valueA, 101u);
  EXPECT_TRUE(list.Original(2).events.empty());
}

TEST(InputMergeTest, FramesAreDueFromTheClockWhenTheFirstWasTaken) {
  constexpr double kRate = 60;
  FakeFrameList list(NumberedFrames(10));
  std::atomic<uint64_t> merged{0};
  InputByGameTime merge(merged);
  const double start = 20.0;
  merge.BeforeFrameTaken(list.Input(), {start, 1.0 / kRate, kRate});  // frame 0, nothing merged
  // The engine's part has to be played between the calls, or the next call would look at the same
  // first frame again.
  list.TakeFirst();
  EXPECT_EQ(merged.load(), 0u);
  // The next tick takes frame 1 and runs 3.5 steps, to 4.5 steps after the
  // start: frames 2, 3 and 4 are due inside it.
  merge.BeforeFrameTaken(list.Input(), {start + 1.0 / kRate, 3.5 / kRate, kRate});
  // Due times run from the first frame's clock, so frame n is due n steps after it, however long
  // the ticks in between were. Frames 2 to 4 went into frame 1; frame 5, due at step 5, lies
  // beyond 4.5.
  EXPECT_EQ(merged.load(), 3u);
  list.TakeFirst();
  // The next tick of one step ends 5.5 steps after the start: frame 5 alone.
  merge.BeforeFrameTaken(list.Input(), {start + 4.5 / kRate, 1.0 / kRate, kRate});
  EXPECT_EQ(merged.load(), 3u);
  // Of ten frames two were taken and three merged, which leaves frames 5 to 9. Frame 6 is due at
  // step 6, after the end at 5.5, so frame 5 is taken alone.
  EXPECT_EQ(list.Remaining(), 5u);
}

TEST(InputMergeTest, TheLastFrameAndABadClockAreLeftAlone) {
  FakeFrameList single(NumberedFrames(1));
  std::atomic<uint64_t> merged{0};
  InputByGameTime merge(merged);
  // The tick spans 600 steps, but there is no following frame to merge and the single one must
  // remain for the engine.
  merge.BeforeFrameTaken(single.Input(), {0, 10, 60});
  EXPECT_EQ(single.Remaining(), 1u);
  FakeFrameList list(NumberedFrames(3));
  // A rate of 0 gives no step length and so no due times; the list must then stay whole, even
  // though the tick is 10 s long.
  merge.BeforeFrameTaken(list.Input(), {0, 10, 0});
  EXPECT_EQ(list.Remaining(), 3u);
  EXPECT_EQ(merged.load(), 0u);
}

}  // namespace
}  // namespace tamrisk::testing
