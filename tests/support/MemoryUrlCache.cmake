# The in-memory URL cache, a test double the tests and the bench share (the
# bench is built without the tests too).
add_library(memoryurlcache STATIC ${CMAKE_CURRENT_LIST_DIR}/MemoryUrlCache.cpp ${CMAKE_CURRENT_LIST_DIR}/MemoryUrlCache.h)
target_include_directories(memoryurlcache PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(memoryurlcache PUBLIC Kestrune::Platform)
kestrune_warnings(memoryurlcache)
