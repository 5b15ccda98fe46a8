# Render thread: the core-clock estimate against the clock of a 1-cycle add chain.
add_executable(core_clock_bench ${CMAKE_CURRENT_LIST_DIR}/core_clock_bench.cpp)
target_link_libraries(core_clock_bench PRIVATE tamrisk_portable)
