# Zone profiler hot paths and one reporter window (native only, Google Benchmark).
if(NOT WIN32)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(profiler_bench ${CMAKE_CURRENT_LIST_DIR}/profiler_bench.cpp)
    target_link_libraries(profiler_bench PRIVATE tamrisk_portable benchmark::benchmark)
  endif()
endif()
