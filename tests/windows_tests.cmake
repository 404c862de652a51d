# Windows: the tests of the code that has a Windows side, from the same sources as on Linux where
# those are platform-neutral, and the helpers the Windows end-to-end run needs. CTest runs each
# program under Wine (CMAKE_CROSSCOMPILING_EMULATOR), in the session of scripts/test-windows.sh.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The tests' Discord peer as a program: the end-to-end run's counterpart on \\.\pipe\discord-ipc-0.
add_executable(discord_peer support/discord_peer_main.cpp)
target_link_libraries(discord_peer PRIVATE trelvik_test_support)

# What a shortcut starts, for the installer's round trip in the end-to-end run.
add_executable(link_target support/link_target_main.cpp)
target_link_libraries(link_target PRIVATE ole32 uuid shell32)

# What the installer's pages and boxes show, for the same round trip.
add_executable(window_texts support/window_texts_main.cpp)
target_link_libraries(window_texts PRIVATE user32 shell32)


# Windows credential manager: write, read, replace, missing, and the key's move out of the file.
trelvik_test(test_credentials SOURCES platform/test_credential_store.cpp)

# Home folder of a user whose name is not ASCII, the banner's system line, paths as shown and the
# German reasons of Windows' error codes.
trelvik_test(test_system SOURCES platform/test_system.cpp platform/test_error_reason.cpp)

# The HTTP client over Winsock and Schannel against the servers of http_peer, a Linux program that
# scripts/test-windows.sh starts beside Wine and names in TRELVIK_HTTP_PEER.
trelvik_test(test_http MAIN qt LIBS trelvik_portal SOURCES portal/test_http_loopback.cpp)

# The presence client against a peer on a named pipe.
trelvik_test(test_presence LIBS trelvik_presence SOURCES presence/test_presence_transport.cpp)

# Shared memory: the reader against blocks of the Windows backend and of the Windows simulator; the
# plugin's copy into a game folder named with "/", as Qt's folder chooser wrote it.
trelvik_test(test_telemetry LIBS trelvik_telemetry SOURCES
    telemetry/test_plugin_installer.cpp telemetry/test_telemetry_block.cpp)
target_compile_definitions(test_telemetry PRIVATE TRELVIK_GAMESIM_NAME="$<TARGET_FILE_NAME:trelvik-gamesim>")
add_dependencies(test_telemetry trelvik-gamesim)

# SendInput into a focused window and the low-level keyboard hook behind the Anti-AFK hotkey; the
# Anti-AFK send into an edit control of another program.
add_executable(afk_edit_peer antiafk/peers/edit_peer.cpp)
trelvik_test(test_antiafk MAIN ui LIBS Qt6::Test SOURCES
    antiafk/afk_peers_windows.cpp antiafk/test_afk_peers.cpp antiafk/test_hotkey_listener.cpp)
target_compile_definitions(test_antiafk PRIVATE TRELVIK_AFK_EDIT_PEER="$<TARGET_FILE_NAME:afk_edit_peer>")
add_dependencies(test_antiafk afk_edit_peer)
# Keys go to the one desktop: never beside another test that types or looks.
set_tests_properties(windows.test_antiafk PROPERTIES RUN_SERIAL TRUE)

# The one-copy guard's lock and channel: a named pipe, a lock in the user's temporary folder.
trelvik_test(test_single_instance MAIN ui LIBS Qt6::Network Qt6::Test SOURCES ui/test_single_instance.cpp)

# UTF-8 and UTF-16 at the Win32 boundary.
trelvik_test(test_wide_text SOURCES platform/test_wide_text.cpp)

# The status texts' marks come from an outline font, whatever colour bitmap font the system has.
trelvik_test(test_status_marks MAIN ui SOURCES ui/test_status_marks.cpp)

# The program's icon, version information and manifest, read back as Windows reads them.
trelvik_test(test_program_resources LIBS version shell32 SOURCES platform/test_program_resources.cpp)
target_compile_definitions(test_program_resources PRIVATE
    TRELVIK_PROGRAM_NAME="$<TARGET_FILE_NAME:trelvik-telemetrie>"
    TRELVIK_VERSION_TEXT="${PROJECT_VERSION}"
    TRELVIK_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} TRELVIK_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    TRELVIK_VERSION_PATCH=${PROJECT_VERSION_PATCH} TRELVIK_VERSION_TWEAK=${PROJECT_VERSION_TWEAK})
add_dependencies(test_program_resources trelvik-telemetrie)

# The longest texts of the main window and of the Anti-AFK dialog's hotkey button in Windows' fonts.
trelvik_test(test_long_texts MAIN ui LIBS trelvik_ui SOURCES ui/test_long_texts.cpp)
