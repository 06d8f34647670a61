#pragma once
// Ctrl-C for the long commands (run, grid): a handler of SIGINT installed for
// the life of an object, the previous one restored after.

#include <signal.h>

namespace convcast::cli {

// Installs `handler` for SIGINT while it lives. A command started with SIGINT
// ignored (in the background of a script) keeps ignoring it.
class InterruptHandler {
public:
    explicit InterruptHandler(void (*handler)(int)) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        installed_ = ::sigaction(SIGINT, &action, &previous_) == 0;
        if (installed_ && previous_.sa_handler == SIG_IGN) {
            ::sigaction(SIGINT, &previous_, nullptr);
            installed_ = false;
        }
    }
    ~InterruptHandler() {
        if (installed_) ::sigaction(SIGINT, &previous_, nullptr);
    }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

}  // namespace convcast::cli
