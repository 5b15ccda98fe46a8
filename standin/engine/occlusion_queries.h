#pragma once
// The renderer's occlusion queries: culling polls each cOcclusionQueryOGL's
// FetchResults (RVA 0x623740) until its result is ready. With a window the
// queries are GL's own; otherwise (or with --query-polls K) a scripted
// glGetQueryObjectuiv answers "not available" K - 1 times per query.
#include <cstdint>

namespace standin {

struct OcclusionQuery {             // cOcclusionQueryOGL
  const void* vtable;
  std::uint8_t fetched;             // 8: the result was fetched
  std::uint8_t unused9[3];
  std::uint32_t samples;            // 12: the result
  std::uint32_t name;               // 16: the GL query object
  std::uint32_t unused20;
};

// In RenderAll's culling (--queries N): issues the frame's queries and polls
// each until ready. `gl`: the thread has the window's GL context.
void PollOcclusionQueries(bool gl);

// "standin: query_fetches= queries_ready= queries_waited= query_gl=".
void PrintQuerySummary();

}  // namespace standin
