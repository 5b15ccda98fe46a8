# GPU zones: the zone observer's cost outside timed frames and a timed frame's
# cost under Mesa, against their baselines (Windows build, run under wine).
if(WIN32)
  add_executable(gpu_zones_bench ${CMAKE_CURRENT_LIST_DIR}/gpu_zones_bench.cpp
    ${CMAKE_SOURCE_DIR}/standin/sdl2/wgl_window.cpp)
  target_link_libraries(gpu_zones_bench PRIVATE tamrisk_windows opengl32 gdi32 user32)
endif()
# The census: ns added per counted call, per import call with and without the
# call-back, per watched call, against a direct call; the cost of installing.
if(WIN32)
  add_executable(census_thunk_bench ${CMAKE_CURRENT_LIST_DIR}/census_thunk_bench.cpp)
  target_link_libraries(census_thunk_bench PRIVATE tamrisk_windows)
endif()
