// A game controller drives the window as the keyboard does: the D-pad and the left stick
// move the focus, A presses what has it, B goes back (closes a dialog, else the window).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

struct SdlLibrary;
typedef struct _SDL_GameController SDL_GameController;

class Gamepad {
public:
    // `onHint` is called with the hint line for the controller in hand ("" when none is).
    Gamepad(GtkWindow* mainWindow, std::function<void(const std::string&)> onHint);
    ~Gamepad();
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;

    // Whether SDL2 was found and its controller support started.
    bool Available() const { return m_sdl != nullptr; }

private:
    static gboolean OnPoll(gpointer self);
    void Poll();
    void OnButton(int button);
    void OnStick(int axis, int value);
    void MoveFocus(GtkDirectionType direction);
    GtkWindow* FrontWindow() const;
    void ShowHint();

    GtkWindow* m_mainWindow;
    std::function<void(const std::string&)> m_onHint;
    const SdlLibrary* m_sdl = nullptr;
    SDL_GameController* m_controller = nullptr;
    guint m_pollSource = 0;
    int m_stickX = 0, m_stickY = 0;  // -1, 0 or 1: where the stick was last pushed
};

// The hint line for a controller of SDL's type `type` (SDL_GameControllerType): its own
// labels for the buttons, e.g. "✕" and "○" on a PlayStation controller.
std::string GamepadHint(int type);
