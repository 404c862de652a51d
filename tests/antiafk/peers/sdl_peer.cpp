// An SDL2 window that reads the clipboard as games do: on Ctrl+V it asks for the text and waits for
// the answer before it handles the next key. It reports (peer_report.h) the typed text, the pasted
// text and a line break for Enter, in the order it took them.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "peer_report.h"

int main(int, char**) {
    using trelvik::test::json_string;
    using trelvik::test::say;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Anti-AFK SDL", 0, 0, 300, 100, SDL_WINDOW_SHOWN);
    if (!window) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_StartTextInput();
    std::string received;
    bool focused = false;
    Uint32 focus_asked = 0;
    for (;;) {
        // Without a window manager nobody gives the window the focus; it takes it once it is mapped.
        if (!focused && SDL_GetTicks() - focus_asked >= 200) {
            SDL_SetWindowInputFocus(window);
            focus_asked = SDL_GetTicks();
        }
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, 100)) continue;
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && !focused) {
            focused = true;
            say("bereit");
        } else if (event.type == SDL_TEXTINPUT) {
            received += event.text.text;
            say(json_string(received));
        } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_v &&
                   (event.key.keysym.mod & KMOD_CTRL)) {
            char* text = SDL_GetClipboardText();
            received += text;
            SDL_free(text);
            say(json_string(received));
        } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RETURN) {
            received += "\n";
            say(json_string(received));
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
