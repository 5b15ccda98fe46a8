# The render thread's job ring: a synchronous round trip between two threads.
if(NOT WIN32)
  add_executable(render_ring_bench ${CMAKE_CURRENT_LIST_DIR}/render_ring_bench.cpp)
  target_include_directories(render_ring_bench PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(render_ring_bench PRIVATE tamrisk_portable pthread)
endif()
