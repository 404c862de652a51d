#pragma once

// How the Windows keyboard backends name keys and look them up in a keyboard layout: the one set of
// rules for the keys the hook sees, the hotkey dialog names and the sender types.

// clang-format off
#include <windows.h>
// clang-format on

#include <array>
#include <optional>
#include <string>

namespace trelvik::platform::keys {

// Goes with every key we inject, so that our own hook can tell them from the user's. Injection alone
// does not: macro tools and on-screen keyboards inject what the user means to type.
inline constexpr ULONG_PTR kOwnInputMarker = 0x54524C56;  // "TRLV"

// The X11 name of a character ("less", "adiaeresis", "EuroSign"; "U20AC"-style beyond Latin-1).
std::string character_name(char32_t cp);
// The X11 name of a dead key by the character it shows.
std::string dead_key_name(char32_t cp);
// Names of the keys that do not stand for a character, or whose character would name them wrongly
// (the number pad's "1" is KP_1).
std::optional<std::string> virtual_key_name(DWORD vk, bool extended);
// The character an X11 character name stands for, among the printable ASCII and Latin-1 ones.
std::optional<char32_t> named_character(const std::string& name);

std::u32string to_utf32(const wchar_t* text, int length);

// The layout of the window that receives the keys; Windows keeps one per thread.
HKL foreground_layout();

struct Lookup {
    std::wstring units;
    std::string text;
    bool dead = false;
};

// The key's text as the shift level selects it, the one rule by which both the hook and the hotkey
// dialog name a key. Ctrl or Alt alone is taken out: it would turn letters into control codes. Ctrl+Alt
// is AltGr and stays where the layout puts a character there ("@" on a German Q); elsewhere the key
// is named as without them.
Lookup key_lookup(DWORD vk, DWORD scan_code, std::array<BYTE, 256> state, HKL layout);

bool is_extended_key(WORD vk);

}  // namespace trelvik::platform::keys
