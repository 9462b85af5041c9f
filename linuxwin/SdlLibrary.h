// SDL2, loaded when the window starts rather than linked: the window runs where SDL2 is
// missing (a fresh desktop), and drives a game controller where it is there (SteamOS,
// most gaming desktops).
#pragma once

#include <SDL2/SDL.h>

struct SdlLibrary {
    int (*Init)(Uint32 flags);
    void (*Quit)(void);
    SDL_bool (*SetHint)(const char* name, const char* value);
    int (*PollEvent)(SDL_Event* event);
    SDL_bool (*IsGameController)(int joystickIndex);
    SDL_GameController* (*GameControllerOpen)(int joystickIndex);
    void (*GameControllerClose)(SDL_GameController* controller);
    SDL_GameController* (*GameControllerFromInstanceID)(SDL_JoystickID id);
    SDL_GameControllerType (*GameControllerGetType)(SDL_GameController* controller);
};

// The library's entry points, or null when no SDL2 is installed. Loaded once.
const SdlLibrary* LoadSdl();
