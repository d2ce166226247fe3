// The keyboard filter's rules as plain functions: which messages it looks at
// at all, what a key-down comes to once the dialog step has answered, which
// keys go on to the page's accelerators, and which right-button messages are
// kept from the page. The form's filter applies them; tests read them without
// widgets.
#pragma once

#include "framework/Messages.h"

namespace kestrune::game {

// What the filter does with a message, by its kind alone. Every message of
// the application passes here, so nothing else is looked at first.
enum class FilterKind { Ignore, KeyDown, RightButton };

constexpr FilterKind FilterKindOf(unsigned message) {
    switch (message) {
    case vcl::WM_KEYDOWN:
        return FilterKind::KeyDown;
    case vcl::WM_CONTEXTMENU:
    case vcl::WM_NCRBUTTONDOWN:
    case vcl::WM_NCRBUTTONDBLCLK:
    case vcl::WM_RBUTTONDOWN:
    case vcl::WM_RBUTTONDBLCLK:
        return FilterKind::RightButton;
    default:
        return FilterKind::Ignore;
    }
}

// Ctrl+N would ask the page for a new window; the game window swallows it
// before anything else sees it.
inline constexpr unsigned VK_N = 0x4E;
inline constexpr unsigned VK_F11 = 0x7A;
constexpr bool IsNewWindowKey(unsigned virtualKey, bool controlHeld) {
    return controlHeld && virtualKey == VK_N;
}

// Backspace, Left and Right never reach the page's accelerators.
constexpr bool ForwardsToAccelerator(unsigned virtualKey) {
    return virtualKey != vcl::VK_BACK && virtualKey != vcl::VK_LEFT && virtualKey != vcl::VK_RIGHT;
}

// What a key-down does after the dialog step, and the handled flag it leaves.
enum class KeyAction { None, RefreshPage, HideOrShow };
struct KeyOutcome {
    KeyAction action = KeyAction::None;
    bool handled = false;
};

// Enter always goes on to normal processing; F5 refreshes the game page from
// any window; F9 hides or shows the game window once the game has started.
// Any other key keeps what the dialog step answered.
constexpr KeyOutcome ApplyKeyRules(unsigned virtualKey, bool dialogHandled, bool gameStarted) {
    switch (virtualKey) {
    case vcl::VK_RETURN:
        return {KeyAction::None, false};
    case vcl::VK_F5:
        return {KeyAction::RefreshPage, true};
    case vcl::VK_F9:
        if (gameStarted)
            return {KeyAction::HideOrShow, true};
        break;
    default:
        break;
    }
    return {KeyAction::None, dialogHandled};
}

// Right presses reach the page, so its own handlers see them; only the
// browser's context menu inside the game browser is kept from it.
constexpr bool KeepsRightButtonMessage(unsigned message, bool insideGameBrowser) {
    return insideGameBrowser && message == vcl::WM_CONTEXTMENU;
}

} // namespace kestrune::game
