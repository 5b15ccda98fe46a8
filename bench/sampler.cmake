# The stack sampler: suspended time per sample and frames per sample against a
# bare suspension of the same thread (Windows build, run under wine).
if(WIN32)
  add_executable(sampler_bench ${CMAKE_CURRENT_LIST_DIR}/sampler_bench.cpp)
  target_link_libraries(sampler_bench PRIVATE tamrisk_windows)
endif()
