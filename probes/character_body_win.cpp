#include <windows.h>

#include <atomic>
#include <cstdint>

#include "core/log.h"
#include "host/code_check.h"
#include "host/engine_state.h"
#include "host/generated_thunks.h"
#include "host/guarded_memory.h"
#include "host/hook_installer.h"
#include "probes/character_body.h"
#include "probes/character_body_install.h"
#include "profiler/report_files.h"
#include "profiler/window_reports.h"
#include "session/session.h"

namespace tamrisk {
namespace {

using namespace char_body;

// (body, step in seconds, two more arguments the game passes on as they came).
using VerticalStep = void (*)(void* body, float step, uintptr_t third, uintptr_t fourth);

// Set at installation, before the hook goes live; only read afterwards.
VerticalStep g_gameStep = nullptr;
double g_rate = 0;
bool g_probe = false;
uintptr_t g_playerVtable = 0;

std::atomic<uint64_t> g_graceTicksKept{0};

// The player's rows and statistics: taken by the step of the player's body and
// by the reporter's flush, never by the fix.
SRWLOCK g_playerLock = SRWLOCK_INIT;
PlayerBodyLog* g_playerLog = nullptr;
ReportFile* g_csv = nullptr;  // null: rows are gathered and dropped
uint64_t g_reports = 0;       // windows reported so far, to name a window whose rows were dropped

template <typename T>
bool ReadField(const void* object, uint32_t offset, T& value) {
  return GuardedRead(static_cast<const uint8_t*>(object) + offset, &value, sizeof value);
}

// Follows the body's callback pointer to that object's vtable. The pointer is handed back for
// ReadPlayerRow and is the player's callback only when the result is true.
bool IsPlayerBody(const void* body, uintptr_t& callback) {
  uintptr_t vtable = 0;
  return ReadField(body, kCallback, callback) && callback != 0 &&
         ReadField(reinterpret_cast<const void*>(callback), 0, vtable) && vtable == g_playerVtable;
}

// Runs after the game's step, so position and velocity are those the step left behind. Most reads
// go unchecked: an unreadable field does not cost the row.
BodyRow ReadPlayerRow(const void* body, uintptr_t callback, float step, int32_t before, int32_t now, bool kept) {
  BodyRow row;
  row.sessionTick = ReadSessionStatus().tick;
  row.gameClock = ReadGameClock();
  row.step = step;
  row.countBefore = before;
  row.countAfter = now;
  row.kept = kept;
  ReadField(body, kGraceMax, row.maxCount);
  uint8_t landed = 0;
  row.landed = ReadField(body, kLanded, landed) && landed != 0;
  ReadField(body, kPosition, row.position);
  ReadField(body, kVelocity, row.velocity);
  ReadField(body, kMoveSpeedForward, row.moveSpeedForward);
  ReadField(body, kMoveSpeedSide, row.moveSpeedSide);
  ReadField(body, kYaw, row.yaw);
  ReadField(body, kSmoothCount, row.smoothCount);
  ReadField(body, kUseSmoothing, row.useSmoothing);
  uintptr_t owner = 0;
  float position = 0, rotation = 0;
  // Copied as a pair: when either one cannot be read, neither goes into the row.
  if (ReadField(reinterpret_cast<const void*>(callback), kCallbackOwner, owner) && owner != 0 &&
      ReadField(reinterpret_cast<const void*>(owner), kSmoothingPosition, position) &&
      ReadField(reinterpret_cast<const void*>(owner), kSmoothingRotation, rotation)) {
    row.smoothingPosition = position;
    row.smoothingRotation = rotation;
  }
  return row;
}

// Under g_playerLock.
void WriteRowsLocked() {
  if (g_playerLog->rows.Empty()) return;
  // Rows belong to the window still open, one past those reported: 1 before the first report, 2
  // after it.
  if (g_csv != nullptr) g_csv->Append(g_playerLog->rows.View(), g_reports + 1, LogNarrow);
  g_playerLog->rows.Clear();
}

void LogPlayerStep(const BodyRow& row) {
  AcquireSRWLockExclusive(&g_playerLock);
  if (g_playerLog->Add(row)) WriteRowsLocked();
  ReleaseSRWLockExclusive(&g_playerLock);
}

void VerticalStepDetour(void* body, float step, uintptr_t third, uintptr_t fourth) {
  int32_t before = 0;
  const bool known = ReadField(body, kGraceCounter, before);
  g_gameStep(body, step, third, fourth);
  int32_t after = 0;
  // Without both readings there is no drop to judge, so the step gets neither fix nor row.
  if (!known || !ReadField(body, kGraceCounter, after)) return;

  bool kept = false;
  // Just a drop of exactly one is a candidate: 5 to 4 qualifies, while 5 to 5 or 5 to 0 is left as
  // the game set it. Widening to 64 bits keeps the subtraction from overflowing at the ends of the
  // range.
  if (g_rate > 0 && static_cast<int64_t>(before) - after == 1) {
    uint8_t flag = 0;
    const bool flagSet = ReadField(body, kGraceFlag, flag) && flag != 0;
    // Putting the counter back is the one write to the body.
    kept = KeepsGraceTick(g_rate, before, after, flagSet, step, ReadGameClock) &&
           GuardedWrite(static_cast<uint8_t*>(body) + kGraceCounter, &before, sizeof before);
    if (kept) g_graceTicksKept.fetch_add(1, std::memory_order_relaxed);
  }

  uintptr_t callback = 0;
  // The row shows the counter the body now holds: after a drop from 5 to 4 that was undone, both
  // counts read 5 and kept is set.
  if (g_probe && IsPlayerBody(body, callback))
    LogPlayerStep(ReadPlayerRow(body, callback, step, before, kept ? before : after, kept));
}

void CharacterBodyWindowReport(const WindowReportArgs&) { CharacterBodyReport(); }

}  // namespace

bool InstallCharacterBody(const HostImage& image, bool probe, double fixRate, const std::wstring& basePath,
                          std::wstring& reason) {
  void* step = reinterpret_cast<void*>(image.base + kVerticalStepSite.rva);
  const int check = CheckPatched(step, kVerticalStepSite.pattern, kVerticalStepSite.resumeOffset);
  if (check == kCodeMismatch) {
    reason = L"cCharacterBodyNewton vertical step signature mismatch at RVA 0x73B310";
    return false;
  }
  uint64_t slot = 0;
  if (!GuardedRead(reinterpret_cast<const void*>(image.base + kPlayerCallbackSlot2Rva), &slot, sizeof slot) ||
      !PlayerCallbackSlotMatches(slot, image.base, GeneratedThunks())) {
    reason = L"cLuxPlayer_CharBodyCallback vtable not at RVA 0x8231F0";
    return false;
  }
  // The comparison also turns a NaN rate into 0.
  const double rate = fixRate > 0 ? fixRate : 0;
  g_playerVtable = image.base + kPlayerCallbackVtableRva;
  if (!CreateHook(step, reinterpret_cast<void*>(VerticalStepDetour), reinterpret_cast<void**>(&g_gameStep),
                  L"character body vertical step", reason))
    return false;
  g_rate = rate;

  // Only now that the hook is in place: a refused run leaves the last file alone.
  const std::wstring path = basePath + L".charbody.csv";
  // The detour tests g_probe before it uses the log, so the log and the file are made before the
  // flag is set.
  if (probe) {
    g_playerLog = new PlayerBodyLog;
    g_csv = CreateReportFile(path, kCharBodyCsvHeader);
    g_probe = true;
    SetWindowReport(WindowReportSlot::kCharBody, CharacterBodyWindowReport);
  }
  LogNarrow(kInfo, CharBodyInstallLine(probe, rate, check == kCodeChainable));
  // The statistics and their log line work without the file, so this is a warning and the
  // installation still succeeds.
  if (probe && g_csv == nullptr)
    LogLine(kWarn, L"Character body: cannot create " + path + L"; rows are not written");
  return true;
}

void CharacterBodyReport() {
  if (g_playerLog == nullptr) return;
  AcquireSRWLockExclusive(&g_playerLock);
  const BodyStats::Window window = g_playerLog->stats.TakeWindow();
  const uint64_t kept = g_graceTicksKept.load(std::memory_order_relaxed);
  WriteRowsLocked();
  // Advanced under the lock, after the flush, so that rows added from here on carry the next
  // window's number.
  g_reports += 1;
  ReleaseSRWLockExclusive(&g_playerLock);
  // Logged after the lock is released, so the player's step does not wait for this line.
  LogNarrow(kInfo, CharBodyReportLine(window, kept));
}

}  // namespace tamrisk
