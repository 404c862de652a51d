# Windows: the tests of the code that has a Windows side, from the same sources as on Linux where
# those are platform-neutral, and the helpers the Windows end-to-end run needs. CTest runs each
# program under Wine (CMAKE_CROSSCOMPILING_EMULATOR), in the session of scripts/test-windows.sh.
target_link_libraries(trelvik_test_support PUBLIC trelvik_core GTest::gtest)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The tests' Discord peer as a program: the end-to-end run's counterpart on \\.\pipe\discord-ipc-0.
add_executable(discord_peer support/discord_peer_main.cpp)
target_link_libraries(discord_peer PRIVATE trelvik_test_support)
