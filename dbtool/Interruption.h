#pragma once

namespace arenda {

// Ctrl+C and termination requests during a long run. The first signal only sets a flag that
// the work checks, so that a half-written file is removed and the terminal's echo comes back;
// a second signal ends the program at once.
class Interruption
{
public:
    // Catches SIGINT, SIGTERM and SIGHUP.
    static void install();
    static bool requested();
    // Raises a ToolError "Прервано." when a signal has come.
    static void check();
    // Test hook.
    static void reset();
};

} // namespace arenda
