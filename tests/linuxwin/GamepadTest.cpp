// The controller's navigation, through SDL's virtual joystick: a real SDL2 and a real GTK
// window (on the display the test is given), the buttons pressed as a controller would.
#include "linuxwin/Gamepad.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>

namespace {

// Runs the main loop for a while: the controller is polled from it.
void Pump(int milliseconds = 80) {
    // Loops until the deadline passes, each round draining every event that is ready and then
    // sleeping 2 ms, so the Gamepad's polling gets its chances without the loop spinning.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        // With FALSE the call never blocks; it returns true only while it dispatched something, so
        // the empty body repeats until nothing is pending.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
}

// Builds a 2×2 grid of buttons that count their own clicks, a window whose close request is only
// recorded, and an SDL virtual controller attached before each test.
class GamepadNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* grid = gtk_grid_new();
        const char* names[] = {"top left", "top right", "bottom left", "bottom right"};
        for (int i = 0; i < 4; ++i) {
            m_buttons[i] = gtk_button_new_with_label(names[i]);
            // The unary plus turns the captureless lambda into a plain function pointer for
            // G_CALLBACK; its data is this button's slot in m_clicks.
            g_signal_connect(m_buttons[i], "clicked", G_CALLBACK(+[](GtkButton*, gpointer count) { ++*static_cast<int*>(count); }),
                             &m_clicks[i]);
            // Column i % 2, row i / 2: index 3 lands at column 1, row 1, the bottom right.
            gtk_grid_attach(GTK_GRID(grid), m_buttons[i], i % 2, i / 2, 1, 1);
        }
        gtk_container_add(GTK_CONTAINER(m_window), grid);
        // Returning TRUE keeps GTK from destroying the window, so a B press only sets m_closed and
        // the window stays usable.
        g_signal_connect(m_window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer closed) {
                             *static_cast<bool*>(closed) = true;
                             return TRUE;
                         }),
                         &m_closed);
        gtk_widget_show_all(m_window);
        // The window has the input focus, as the window a player uses has: GTK moves the
        // focus by direction only inside a focused window.
        gtk_window_present(GTK_WINDOW(m_window));
        gtk_widget_grab_focus(m_buttons[0]);
        // Every hint the Gamepad publishes replaces m_hint; an empty string is expected once no
        // controller is attached.
        m_gamepad = new Gamepad(GTK_WINDOW(m_window), [this](const std::string& hint) { m_hint = hint; });
        ASSERT_TRUE(m_gamepad->Available()) << "SDL2 did not load";
        // Asks for every controller axis and button so each SDL_CONTROLLER_* value used below is
        // valid; a negative result means attaching failed.
        const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                     SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(device, 0) << SDL_GetError();
        m_device = device;
        m_joystick = SDL_JoystickOpen(device);
        ASSERT_NE(m_joystick, nullptr) << SDL_GetError();
        // Lets the Gamepad notice the new controller and set its hint before any test body runs.
        Pump();
    }

    // Both guards cover HintFollowsTheController, which closes and detaches the controller itself
    // and resets these members; the joystick is closed before its device is detached.
    void TearDown() override {
        if (m_joystick != nullptr) SDL_JoystickClose(m_joystick);
        if (m_device >= 0) SDL_JoystickDetachVirtual(m_device);
        delete m_gamepad;
        gtk_widget_destroy(m_window);
        Pump(20);
    }

    // A GTK button clicks a quarter of a second after it is activated: the press waits it out.
    void Press(SDL_GameControllerButton button) {
        // The button stays down for a full Pump so at least one poll sees it pressed before the
        // release.
        SDL_JoystickSetVirtualButton(m_joystick, button, SDL_PRESSED);
        Pump();
        SDL_JoystickSetVirtualButton(m_joystick, button, SDL_RELEASED);
        // A waits 400 ms, past the quarter second a GTK button takes to click, so click counts are
        // final when Press returns.
        Pump(button == SDL_CONTROLLER_BUTTON_A ? 400 : 80);
    }

    void Stick(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(m_joystick, axis, value);
        Pump();
    }

    // Returns the grid index of the focused button, or -1 when the focus is on anything else or
    // nowhere.
    int Focused() const {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(m_window));
        for (int i = 0; i < 4; ++i) {
            if (focus == m_buttons[i]) return i;
        }
        return -1;
    }

    GtkWidget* m_window = nullptr;
    GtkWidget* m_buttons[4] = {};
    int m_clicks[4] = {};
    bool m_closed = false;
    std::string m_hint;
    Gamepad* m_gamepad = nullptr;
    int m_device = -1;
    SDL_Joystick* m_joystick = nullptr;
};

TEST_F(GamepadNavigation, DpadMovesTheFocusAndAPresses) {
    EXPECT_NE(m_hint.find("Ⓐ Select"), std::string::npos) << m_hint;
    EXPECT_NE(m_hint.find("Ⓑ Back"), std::string::npos) << m_hint;
    struct Step {
        SDL_GameControllerButton button;
        int focused;
    };
    // Traced from button 0: right to 1, down to 3, down again stays at 3, left to 2, up back to 0,
    // so A then presses the top left button.
    const Step steps[] = {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 3},
                          {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 3},  // at the edge: stays
                          {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 2}, {SDL_CONTROLLER_BUTTON_DPAD_UP, 0}};
    for (const Step& step : steps) {
        Press(step.button);
        EXPECT_EQ(Focused(), step.focused) << "after button " << step.button;
    }
    Press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(m_clicks[0], 1);
    EXPECT_EQ(m_clicks[1] + m_clicks[2] + m_clicks[3], 0);
    // Disabling the focused button checks that A does nothing on an insensitive widget.
    gtk_widget_set_sensitive(m_buttons[0], FALSE);
    Press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(m_clicks[0], 1) << "a disabled button was pressed";
}

TEST_F(GamepadNavigation, StickMovesOncePerPush) {
    // A positive LEFTY moves down, from 0 to 2; the axis must return to 0 before the next push
    // counts.
    Stick(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    EXPECT_EQ(Focused(), 2);
    Stick(SDL_CONTROLLER_AXIS_LEFTY, 30000);  // still held: no second move
    EXPECT_EQ(Focused(), 2);
    Stick(SDL_CONTROLLER_AXIS_LEFTY, 0);
    Stick(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EXPECT_EQ(Focused(), 3);
    Stick(SDL_CONTROLLER_AXIS_LEFTX, 0);
    // A full push up moves from 3 to 1.
    Stick(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    EXPECT_EQ(Focused(), 1);
    Stick(SDL_CONTROLLER_AXIS_LEFTY, 2000);  // inside the dead zone
    EXPECT_EQ(Focused(), 1);
}

// The modal dialog is in front, so the first B must answer it with a delete event and leave the
// main window's close untouched.
TEST_F(GamepadNavigation, BClosesTheDialogInFrontThenTheWindow) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("In front", GTK_WINDOW(m_window), GTK_DIALOG_MODAL, "_OK",
                                                    GTK_RESPONSE_OK, nullptr);
    int response = 0;
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, int id, gpointer out) { *static_cast<int*>(out) = id; }),
                     &response);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    Pump();
    Press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(response, GTK_RESPONSE_DELETE_EVENT);
    EXPECT_FALSE(m_closed) << "B closed the window behind the dialog";
    Pump();  // the dialog, closed, is gone
    Press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(m_closed);
}

TEST_F(GamepadNavigation, HintFollowsTheController) {
    ASSERT_FALSE(m_hint.empty());
    // Removing the only controller must clear the hint.
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    SDL_JoystickDetachVirtual(m_device);
    m_device = -1;
    Pump();
    EXPECT_EQ(m_hint, "");
}

TEST(GamepadHint, UsesTheControllersOwnLabels) {
    // rfind with position 0 only matches at the start, so each check tests that the hint begins
    // with the controller's labels.
    EXPECT_EQ(GamepadHint(SDL_CONTROLLER_TYPE_PS4).rfind("✕ Select    ○ Back", 0), 0u);
    EXPECT_EQ(GamepadHint(SDL_CONTROLLER_TYPE_PS5).rfind("✕ Select", 0), 0u);
    EXPECT_EQ(GamepadHint(SDL_CONTROLLER_TYPE_XBOXONE).rfind("Ⓐ Select    Ⓑ Back", 0), 0u);
}

}  // namespace
