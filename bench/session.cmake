# The camera track: reading a one-hour track, and the per-tick append and flush.
add_executable(session_files_bench ${CMAKE_CURRENT_LIST_DIR}/session_files_bench.cpp)
target_include_directories(session_files_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(session_files_bench PRIVATE tamrisk_portable)

# The controller's per-tick cost while recording to a real track file (Windows
# build, run under wine).
if(WIN32)
  add_executable(session_tick_bench ${CMAKE_CURRENT_LIST_DIR}/session_tick_bench.cpp
    ${CMAKE_SOURCE_DIR}/tests/session/fake_session_host.cpp ${CMAKE_SOURCE_DIR}/tests/session/allocation_count.cpp)
  target_include_directories(session_tick_bench PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(session_tick_bench PRIVATE tamrisk_windows)
endif()

# FrameHash over a 1080p frame against memcpy and a byte sum of the same buffer.
add_executable(frame_hash_bench ${CMAKE_CURRENT_LIST_DIR}/frame_hash_bench.cpp)
target_include_directories(frame_hash_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(frame_hash_bench PRIVATE tamrisk_portable)
