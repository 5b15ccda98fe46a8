// A stand-in for amnesiathebunker.exe (GOG build 57301760292462330): the
// supported build's code, globals and type information at their addresses, and
// an engine loop that behaves as a plugin relies on. It changes its own code
// if asked (tampering), loads the *.asi plugins beside it, runs its loop on
// this, the process's first thread, prints a summary line and exits with 0.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "standin/asi_loader.h"
#include "standin/engine/character_body.h"
#include "standin/engine/engine_loop.h"
#include "standin/engine/engine_objects.h"
#include "standin/engine/engine_profiler.h"
#include "standin/engine/graphics.h"
#include "standin/engine/input_recorder.h"
#include "standin/engine/job_queue.h"
#include "standin/engine/key_presses.h"
#include "standin/engine/naive_overlap.h"
#include "standin/engine/newton_bench.h"
#include "standin/engine/other_window.h"
#include "standin/engine/physics.h"
#include "standin/engine/render_world.h"
#include "standin/engine/runtime_rand.h"
#include "standin/engine/scripts.h"
#include "standin/engine/run_state.h"
#include "standin/engine/thread_report.h"
#include "standin/engine/glew_calls.h"
#include "standin/engine/meshes.h"
#include "standin/engine/vcall_bench.h"
#include "standin/engine/watched_objects.h"
#include "standin/engine/workers.h"
#include "standin/engine/zone_bench.h"
#include "standin/engine/zone_truth.h"
#include "standin/image/game_symbols.h"
#include "standin/options.h"
#include "standin/summary.h"
#include "standin/protection_toggler.h"
#include "standin/rtss_mapping.h"
#include "standin/tampering.h"

using namespace standin;

int wmain(int argc, wchar_t** argv) {
  RunState& run = CurrentRun();
  run.mainThreadId = GetCurrentThreadId();
  std::wstring error;
  if (!ParseOptions(std::vector<std::wstring>(argv + 1, argv + argc), run.options, error)) {
    std::fwprintf(stderr, L"amnesiathebunker: %ls\n", error.c_str());
    return 2;
  }
  // A second copy of the game that only plays another program's window.
  if (run.options.asOtherWindow) return RunAsOtherWindow(*run.options.asOtherWindow);
  if (!ApplyTampering(run.options, error) || !CreateRtssMapping(run.options.rtss, error)) {
    std::fwprintf(stderr, L"amnesiathebunker: %ls\n", error.c_str());
    return 2;
  }
  PrintDumps(run.options);
  const Options& options = run.options;
  if (options.profiler) CreateEngineProfiler();
  game_update_log = options.updateLog ? 1 : 0;

  // The same zone loop before the plugins load and after the run (--zone-bench).
  const double zoneBenchBase = options.zoneBench > 0 ? TimeZonePairs(options.zoneBench) : 0;
  const double bodyBenchBase = options.bodyBench > 0 ? TimeVerticalSteps(options.bodyBench) : 0;
  const ScriptBenchTimes scriptBenchBase = options.scriptBench > 0 ? TimeScriptCalls(options.scriptBench) : ScriptBenchTimes{};
  const JobBenchTimes jobBenchBase = options.jobBench > 0 ? TimeJobPairs(options.jobBench) : JobBenchTimes{};
  const QueueBenchTimes queueBenchBase = options.queueBench > 0 ? TimeQueueCalls(options.queueBench) : QueueBenchTimes{};
  const MeshBenchTimes meshBenchBase = options.meshBench > 0 ? TimeModelMatrixCalls(options.meshBench) : MeshBenchTimes{};
  const VcallBenchTimes vcallBenchBase = options.vcallBench > 0 ? TimeVirtualCalls(options.vcallBench) : VcallBenchTimes{};
  if (!options.truthFile.empty()) NoteZoneEntryBytes();
  if (options.toggleProtection) StartProtectionToggler();
  if (options.mainPriority) SetThreadPriority(GetCurrentThread(), *options.mainPriority);
  LoadRuntimeRand(!options.noUcrtbase);
  // The game's physics library, before the plugins (they find it loaded).
  LoadNewton(options);
  const NewtonBenchTimes newtonBenchBase = options.newtonBench > 0 ? TimeNewtonCalls(options.newtonBench) : NewtonBenchTimes{};
  InitGlewAt(GlewMoment::kBeforePlugins);
  StartMeshSpin(options);
  const int plugins = LoadAsiPlugins(options.extraPlugins);

  Engine* engine = CreateGameObjects(options.rate, options.passLimit, options.limitFps);
  engine->timer->timeScale = options.timeScale;
  CreateRenderWorld(*engine, options);
  CreateWatchedObjects(options);
  OpenGraphics(*engine->graphics, options);
  if (options.startupMillis > 0) Sleep(options.startupMillis);
  CreateMeshes(options);
  StartWorkers(options.workers);
  StartKeyPresses(options);
  StartOtherWindow(options);
  StartNaiveOverlap();
  InitGlewAt(GlewMoment::kLoopStart);

  RunEngine(*engine);
  StopNaiveOverlap();
  StopMeshSpin();
  if (options.meshCases) PrintMeshCases();
  if (options.meshBench > 0) PrintMeshBench(options.meshBench, meshBenchBase, TimeModelMatrixCalls(options.meshBench));
  CloseInputRecorder(*engine->input->lowLevel);
  // The threads as the run leaves them, before the game's own ones stop.
  if (options.threadReport) PrintThreadReport();
  if (options.zoneBench > 0) PrintZoneBench(options.zoneBench, zoneBenchBase, TimeZonePairs(options.zoneBench));
  if (options.bodyBench > 0) PrintBodyBench(options.bodyBench, bodyBenchBase, TimeVerticalSteps(options.bodyBench));
  if (options.newtonBench > 0) PrintNewtonBench(options.newtonBench, newtonBenchBase, TimeNewtonCalls(options.newtonBench));
  if (options.scriptBench > 0) PrintScriptBench(options.scriptBench, scriptBenchBase, TimeScriptCalls(options.scriptBench));
  if (options.jobBench > 0) PrintJobBench(options.jobBench, jobBenchBase, TimeJobPairs(options.jobBench));
  if (options.queueBench > 0) PrintQueueBench(options.queueBench, queueBenchBase, TimeQueueCalls(options.queueBench));
  if (options.vcallBench > 0) PrintVcallBench(options.vcallBench, vcallBenchBase, TimeVirtualCalls(options.vcallBench));

  StopKeyPresses();
  StopOtherWindow();
  StopWorkers();
  StopWatchedObjects();
  StopCharacterBodies();
  StopPhysics();
  StopScripts();
  StopJobQueue();
  StopProtectionToggler();
  // Time for a plugin's periodic report to take in the end of the run.
  if (options.lingerMillis > 0) Sleep(options.lingerMillis);
  if (!options.truthFile.empty() && !WriteZoneTruth(options.truthFile, error))
    std::fwprintf(stderr, L"amnesiathebunker: %ls\n", error.c_str());
  CloseGraphics(*engine->graphics);
  PrintSummary(*engine, plugins);
  return 0;
}
