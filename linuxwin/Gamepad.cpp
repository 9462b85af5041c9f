#include "Gamepad.h"

#include "SdlLibrary.h"

#include <cstdlib>

namespace {

// A stick pushed past a third of its travel moves the focus once, until it comes back.
constexpr int kStickThreshold = 11000;

int StickStep(int value) { return value > kStickThreshold ? 1 : value < -kStickThreshold ? -1 : 0; }

}  // namespace

std::string GamepadHint(int type) {
    const char* confirm = "Ⓐ";
    const char* back = "Ⓑ";
    switch (type) {
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5:
        confirm = "✕";
        back = "○";
        break;
    default: break;  // Xbox, the Steam Deck, Switch (SDL follows its labels) and the rest: A and B
    }
    return std::string(confirm) + " Select    " + back + " Back    D-pad or stick: Move";
}

Gamepad::Gamepad(GtkWindow* mainWindow, std::function<void(const std::string&)> onHint)
    : m_mainWindow(mainWindow), m_onHint(std::move(onHint)) {
    const SdlLibrary* sdl = LoadSdl();
    if (sdl == nullptr) return;
    // The window is GTK's, not SDL's: SDL must report the controller without a window of its own in focus.
    sdl->SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    // SIGINT and SIGTERM are the window's to handle, not turned into SDL's quit events.
    sdl->SetHint("SDL_NO_SIGNAL_HANDLERS", "1");
    if (sdl->Init(SDL_INIT_GAMECONTROLLER) != 0) return;
    m_sdl = sdl;
    m_pollSource = g_timeout_add(16, &Gamepad::OnPoll, this);
}

Gamepad::~Gamepad() {
    if (m_sdl == nullptr) return;
    g_source_remove(m_pollSource);
    if (m_controller != nullptr) m_sdl->GameControllerClose(m_controller);
    m_sdl->Quit();
}

gboolean Gamepad::OnPoll(gpointer self) {
    static_cast<Gamepad*>(self)->Poll();
    return G_SOURCE_CONTINUE;
}

void Gamepad::Poll() {
    SDL_Event event;
    while (m_sdl->PollEvent(&event)) {
        switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (m_controller == nullptr && m_sdl->IsGameController(event.cdevice.which)) {
                m_controller = m_sdl->GameControllerOpen(event.cdevice.which);
                ShowHint();
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (m_controller != nullptr && m_controller == m_sdl->GameControllerFromInstanceID(event.cdevice.which)) {
                m_sdl->GameControllerClose(m_controller);
                m_controller = nullptr;
                ShowHint();
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN: OnButton(event.cbutton.button); break;
        case SDL_CONTROLLERAXISMOTION: OnStick(event.caxis.axis, event.caxis.value); break;
        default: break;
        }
    }
}

void Gamepad::ShowHint() {
    m_onHint(m_controller != nullptr ? GamepadHint(m_sdl->GameControllerGetType(m_controller)) : std::string());
}

void Gamepad::OnButton(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: MoveFocus(GTK_DIR_UP); break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: MoveFocus(GTK_DIR_DOWN); break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: MoveFocus(GTK_DIR_LEFT); break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: MoveFocus(GTK_DIR_RIGHT); break;
    case SDL_CONTROLLER_BUTTON_A: {
        GtkWidget* focus = gtk_window_get_focus(FrontWindow());
        if (focus != nullptr && gtk_widget_is_sensitive(focus)) gtk_widget_activate(focus);
        break;
    }
    case SDL_CONTROLLER_BUTTON_B: gtk_window_close(FrontWindow()); break;
    default: break;
    }
}

void Gamepad::OnStick(int axis, int value) {
    const int step = StickStep(value);
    if (axis == SDL_CONTROLLER_AXIS_LEFTX && step != m_stickX) {
        m_stickX = step;
        if (step != 0) MoveFocus(step > 0 ? GTK_DIR_RIGHT : GTK_DIR_LEFT);
    } else if (axis == SDL_CONTROLLER_AXIS_LEFTY && step != m_stickY) {
        m_stickY = step;
        if (step != 0) MoveFocus(step > 0 ? GTK_DIR_DOWN : GTK_DIR_UP);
    }
}

void Gamepad::MoveFocus(GtkDirectionType direction) {
    GtkWindow* window = FrontWindow();
    // At an edge GTK finds nothing further that way: the focus stays where it is.
    if (!gtk_widget_child_focus(GTK_WIDGET(window), direction) && gtk_window_get_focus(window) == nullptr) {
        gtk_widget_child_focus(GTK_WIDGET(window), GTK_DIR_TAB_FORWARD);
    }
}

// The window the controller speaks to: a dialog open over the main window (About, a file
// chooser), else the main window.
GtkWindow* Gamepad::FrontWindow() const {
    GtkWindow* front = m_mainWindow;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (window != m_mainWindow && gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_modal(window) &&
            gtk_window_get_transient_for(window) == m_mainWindow) {
            front = window;
        }
    }
    g_list_free(windows);
    return front;
}
