// The program's windows as start-up makes them, over a work area the test
// chooses instead of the desktop's. Each is made in start-up's order
// (launcher, cleaner, game) with its global assigned before its creation
// handler runs, as start-up does. When the fixture goes (or Close()), each
// global is cleared before its window is destroyed, the last made first, and
// the desktop's work area is back. Header-only, so a test links only the
// layers of the windows it makes.
#pragma once

#include <QRect>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "cleaner/CleanCache.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "platform/WorkArea.h"

namespace kestrune::test {

// A full-HD desktop less a 40-pixel task bar.
inline constexpr QRect DesktopWorkArea(0, 0, 1920, 1040);

class FormsFixture {
public:
    explicit FormsFixture(QRect workArea = DesktopWorkArea) { SetWorkArea(workArea); }
    ~FormsFixture() { Close(); }
    FormsFixture(const FormsFixture&) = delete;
    FormsFixture& operator=(const FormsFixture&) = delete;

    // What the windows read as the work area from now on.
    void SetWorkArea(QRect area) {
        platform::SetWorkAreaProviderForTesting([area] { return area; });
    }

    // The launcher of `channel`.
    TForm1* Launcher(int channel) {
        auto form = Made<TForm1>(m_closeLauncher, [] { Form1 = nullptr; });
        TForm1* made = form.get();
        m_launcher = std::move(form);
        ChannelId = channel;
        Form1 = made;
        made->AfterConstruction();
        return made;
    }
    TForm3* Cleaner() {
        auto form = Made<TForm3>(m_closeCleaner, [] { Form3 = nullptr; });
        TForm3* made = form.get();
        m_cleaner = std::move(form);
        Form3 = made;
        made->AfterConstruction();
        return made;
    }
    // The game window, or a test's own kind of it.
    template <class Form = TForm2> Form* Game() {
        auto form = Made<Form>(m_closeGame, [] { Form2 = nullptr; });
        Form* made = form.get();
        m_game = std::move(form);
        Form2 = made;
        made->AfterConstruction();
        return made;
    }

    // The game window gone, the others left.
    void CloseGame() { Run(m_closeGame, m_game); }
    void Close() {
        Run(m_closeGame, m_game);
        Run(m_closeCleaner, m_cleaner);
        Run(m_closeLauncher, m_launcher);
        platform::SetWorkAreaProviderForTesting(nullptr);
    }

private:
    // A window of kind Form; `clear` (which clears its global) is kept for
    // when it goes, so that only the globals of windows made are referred to.
    template <class Form> static std::unique_ptr<Form> Made(std::function<void()>& closer, void (*clear)()) {
        closer = clear;
        if constexpr (std::is_constructible_v<Form, std::nullptr_t>)
            return std::make_unique<Form>(nullptr);
        else
            return std::make_unique<Form>();
    }
    static void Run(std::function<void()>& closer, std::unique_ptr<vcl::TForm>& form) {
        if (closer)
            std::exchange(closer, nullptr)();
        form.reset();
    }

    // Held as the framework's form, so that only the kinds of window made
    // are needed at link time (the sanitizers' type checks included).
    std::unique_ptr<vcl::TForm> m_launcher;
    std::unique_ptr<vcl::TForm> m_cleaner;
    std::unique_ptr<vcl::TForm> m_game;
    std::function<void()> m_closeLauncher, m_closeCleaner, m_closeGame;
};

} // namespace kestrune::test
