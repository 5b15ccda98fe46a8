# The engine's objects as the plugin reads them.
target_sources(tamrisk_portable PRIVATE ${CMAKE_CURRENT_LIST_DIR}/engine_state.cpp)
if(WIN32)
  target_sources(tamrisk_windows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/engine_state_win.cpp)
endif()
