#pragma once

#include "base/FailureMessage.h"
#include "gui/MessageBox.h"

#include <exception>
#include <utility>

namespace quivel::ui {

// The edge between a window's handler and Qt's event machinery, which exceptions must never cross:
// whatever the handler throws is reported in the failure box (one at a time) and the window goes on.
template <typename Work> void reportFailures(Work &&work) noexcept
{
    try {
        std::forward<Work>(work)();
    } catch (...) {
        showFailure(failureMessage(std::current_exception()));
    }
}

// A member handler as a slot for connect(), with that edge around it.
template <typename Window, typename... Args> auto handler(Window *window, void (Window::*method)(Args...))
{
    return [window, method](Args... args) { reportFailures([&] { (window->*method)(args...); }); };
}

} // namespace quivel::ui
