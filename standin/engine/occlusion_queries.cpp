#include "standin/engine/occlusion_queries.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdio>

#include "standin/engine/run_state.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

constexpr std::uint32_t kSamplesPassed = 0x8914;
constexpr std::uint32_t kQueryResult = 0x8866;
constexpr std::uint32_t kQueryResultAvailable = 0x8867;
constexpr int kMaxQueries = 256;
constexpr std::uint64_t kPollLimit = 10000000;  // a GL query never ready is given up

using GenQueries = void(__stdcall*)(int count, std::uint32_t* names);
using BeginQuery = void(__stdcall*)(std::uint32_t target, std::uint32_t name);
using EndQuery = void(__stdcall*)(std::uint32_t target);

struct GlQueries {
  GenQueries gen = nullptr;
  BeginQuery begin = nullptr;
  EndQuery end = nullptr;
};

enum class Mode { kUnset, kScripted, kGl };
Mode g_mode = Mode::kUnset;  // chosen at the first poll, on the rendering thread
GlQueries g_gl;
OcclusionQuery g_queries[kMaxQueries];
int g_left[kMaxQueries + 1];  // scripted: "not available" answers left per name
std::uint64_t g_fetches = 0;
std::uint64_t g_ready = 0;
std::uint64_t g_waited = 0;
std::uint64_t g_unready = 0;

void __stdcall ScriptedGetQueryObject(std::uint32_t name, std::uint32_t pname, std::uint32_t* value) {
  if (name == 0 || name > kMaxQueries) return;
  if (pname == kQueryResultAvailable) {
    *value = g_left[name] > 0 ? 0 : 1;
    if (g_left[name] > 0) --g_left[name];
  } else if (pname == kQueryResult) {
    *value = 100 + name;
  }
}

template <typename T>
T GlEntry(const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

void ChooseMode(bool gl) {
  const Options& options = CurrentRun().options;
  if (gl && options.queryPolls == 0) {
    g_gl = {GlEntry<GenQueries>("glGenQueries"), GlEntry<BeginQuery>("glBeginQuery"), GlEntry<EndQuery>("glEndQuery")};
    const auto get = GlEntry<decltype(game_glGetQueryObjectuiv)>("glGetQueryObjectuiv");
    if (g_gl.gen && g_gl.begin && g_gl.end && get) {
      std::uint32_t names[kMaxQueries] = {};
      g_gl.gen(options.queries, names);
      for (int i = 0; i < options.queries; ++i) g_queries[i].name = names[i];
      game_glGetQueryObjectuiv = get;
      g_mode = Mode::kGl;
      return;
    }
  }
  for (int i = 0; i < kMaxQueries; ++i) g_queries[i].name = static_cast<std::uint32_t>(i + 1);
  game_glGetQueryObjectuiv = ScriptedGetQueryObject;
  g_mode = Mode::kScripted;
}

}  // namespace

void PollOcclusionQueries(bool gl) {
  const Options& options = CurrentRun().options;
  if (options.queries <= 0) return;
  if (g_mode == Mode::kUnset) ChooseMode(gl);
  if (g_mode == Mode::kGl && !gl) return;  // this thread has no context
  const int polls = options.queryPolls > 0 ? options.queryPolls : 1;
  for (int i = 0; i < options.queries; ++i) {
    OcclusionQuery& query = g_queries[i];
    query.fetched = 0;
    if (g_mode == Mode::kGl) {
      g_gl.begin(kSamplesPassed, query.name);
      g_gl.end(kSamplesPassed);
    } else {
      g_left[query.name] = polls - 1;
    }
  }
  for (int i = 0; i < options.queries; ++i) {
    std::uint64_t n = 1;
    for (; !game_OcclusionFetchResults(&g_queries[i]); ++n) {
      if (n >= kPollLimit) {
        ++g_unready;
        break;
      }
    }
    g_fetches += n;
    if (g_queries[i].fetched) ++g_ready;
    if (n > 1) ++g_waited;
  }
}

void PrintQuerySummary() {
  std::printf("standin: query_fetches=%llu queries_ready=%llu queries_waited=%llu queries_unready=%llu query_gl=%d\n",
              static_cast<unsigned long long>(g_fetches), static_cast<unsigned long long>(g_ready),
              static_cast<unsigned long long>(g_waited), static_cast<unsigned long long>(g_unready),
              g_mode == Mode::kGl ? 1 : 0);
  std::fflush(stdout);
}

}  // namespace standin

using namespace standin;

// Read by FetchResults' rip-relative operand; set before the first poll.
extern "C" {
void(__stdcall* game_glGetQueryObjectuiv)(std::uint32_t, std::uint32_t, std::uint32_t*) = nullptr;
}

// FetchResults after its GL call (RVA 0x623740): the result fetched once available.
extern "C" bool game_OcclusionFetchResultsAt(OcclusionQuery* query, std::uint32_t available) {
  if (available == 0) return false;
  game_glGetQueryObjectuiv(query->name, kQueryResult, &query->samples);
  query->fetched = 1;
  return true;
}
