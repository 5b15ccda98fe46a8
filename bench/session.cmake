# The camera track: reading a one-hour track, and the per-tick append and flush.
add_executable(session_files_bench ${CMAKE_CURRENT_LIST_DIR}/session_files_bench.cpp)
target_link_libraries(session_files_bench PRIVATE tamrisk_portable)
