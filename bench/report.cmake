# tamrisk-report on a synthetic one-hour run: the generator of its report files
# (native only; bench/report_bench.sh builds a Release tree and times the tool
# and the page in Chromium).
if(NOT WIN32)
  add_executable(report_synthetic_run ${CMAKE_CURRENT_LIST_DIR}/report_synthetic_run.cpp)
  target_include_directories(report_synthetic_run PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(report_synthetic_run PRIVATE tamrisk_portable)
endif()
