# The ThreadSanitizer build (GS_TSAN): the libraries and one small program made of the tests
# whose code runs on more than one thread (frame loop and main-thread queue, asset worker,
# zip extraction, network), and nothing else, so the extra build stays cheap.
#
# Files are found by name anywhere under tests/, so moving a test file keeps it in the set.
set(GS_THREAD_TEST_FILES
  # frame loop, wake-ups and the main-thread queue
  RuntimeTest.cpp MainThreadQueueTest.cpp
  # asset worker and asynchronous loads
  AssetBundleTest.cpp AssetLoadingTest.cpp BundleManagerTest.cpp
  # zip extraction on its worker, alone and inside the version controller and package download
  ZipUtilityTest.cpp ZipHelperTest.cpp ZipDownloadTaskTest.cpp VersionCtrlTest.cpp
  # the audio device's thread pulling from the mixer's ring
  AudioDeviceTest.cpp
  # HTTP and WebSocket clients against local peers
  HttpRequestTest.cpp WebSocketTest.cpp NetworkManagerTest.cpp TestPeer.cpp
  # support the files above link against
  ChildProcess.cpp DevServerProcess.cpp)
set(GS_THREAD_TESTS_LEFT_OUT
  # They start an app executable, and the apps are not built here.
  WebSocketTest.RepliesPackedManyToARecordArriveWholeAndInOrder
  NetworkManagerTest.ConnectExchangeAndServerCloseAgainstTheDevserver
  NetworkManagerHttpTest.GetHttpHandsOverTheBodyOrNothingWithTheWarning
  NetworkManagerTest.SendsLeaveInTheCallOrBeforeTheFrameEnds
  NetworkManagerTest.AMessageArrivingWhileTheFrameWaitsStartsItEarly
  # It counts the frames a request takes on the real clock; instrumented code running next to
  # other tests misses that figure without any race (it runs in the plain test build).
  HttpRequestTest.TransfersMoveAlongWhileAFrameWaitsForItsNextStart)

file(GLOB_RECURSE GS_ALL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
set(GS_THREAD_TEST_SOURCES)
foreach(name ${GS_THREAD_TEST_FILES})
  set(found)
  foreach(f ${GS_ALL_TEST_SOURCES})
    get_filename_component(n ${f} NAME)
    if(n STREQUAL name)
      list(APPEND found ${f})
    endif()
  endforeach()
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "thread tests: ${name} found ${count} times under tests/")
  endif()
  list(APPEND GS_THREAD_TEST_SOURCES ${found})
endforeach()

find_package(Boost 1.74 REQUIRED)
add_executable(gameshell_thread_tests ${GS_THREAD_TEST_SOURCES})
target_link_libraries(gameshell_thread_tests PRIVATE ${GS_RUNTIME} GTest::gtest GTest::gtest_main
                      Boost::headers OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
target_include_directories(gameshell_thread_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests
                           ${RAPIDJSON_INCLUDE_DIRS})
# Where a full build puts the apps; only the tests left out above start them.
target_compile_definitions(gameshell_thread_tests PRIVATE
  GS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  GS_PLAYER_EXE="${CMAKE_BINARY_DIR}/apps/player/gameshell"
  GS_CONTENT_EXE="${CMAKE_BINARY_DIR}/apps/content/gameshell-content"
  GS_DEVSERVER_EXE="${CMAKE_BINARY_DIR}/apps/devserver/gameshell-devserver")

list(JOIN GS_THREAD_TESTS_LEFT_OUT ":" GS_LEFT_OUT_FILTER)
include(GoogleTest)
# A report fails the test that raised it, at once, with both stacks of a lock-order problem.
gtest_discover_tests(gameshell_thread_tests
  TEST_FILTER "-${GS_LEFT_OUT_FILTER}"
  DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 300 ENVIRONMENT
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
