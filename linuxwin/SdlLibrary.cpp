/*
 * Opens SDL2 at first use and fills one static table of its entry points by name; LoadSdl caches
 * the outcome, so the library is opened at most once and a failure is never retried. Callers get
 * either the whole table or null.
 */
#include "SdlLibrary.h"

#include <dlfcn.h>

namespace {

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The chain stops at the first name not found, leaving later pointers unset; such a half-filled
// table is never handed out.
bool ResolveAll(void* library, SdlLibrary& sdl) {
    return Resolve(library, "SDL_Init", sdl.Init) && Resolve(library, "SDL_Quit", sdl.Quit) &&
           Resolve(library, "SDL_SetHint", sdl.SetHint) && Resolve(library, "SDL_PollEvent", sdl.PollEvent) &&
           Resolve(library, "SDL_IsGameController", sdl.IsGameController) &&
           Resolve(library, "SDL_GameControllerOpen", sdl.GameControllerOpen) &&
           Resolve(library, "SDL_GameControllerClose", sdl.GameControllerClose) &&
           Resolve(library, "SDL_GameControllerFromInstanceID", sdl.GameControllerFromInstanceID) &&
           Resolve(library, "SDL_GameControllerGetType", sdl.GameControllerGetType);
}

const SdlLibrary* Load() {
    static SdlLibrary sdl;
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    // SDL_GameControllerGetType came with 2.0.12: an older library is left alone.
    if (!ResolveAll(library, sdl)) {
        dlclose(library);
        return nullptr;
    }
    return &sdl;
}

}  // namespace

const SdlLibrary* LoadSdl() {
    // A function-local static: Load runs once, even when several threads call at the same moment.
    static const SdlLibrary* sdl = Load();
    return sdl;
}
