#include "dbtool/Interruption.h"

#include "dbtool/ToolError.h"

#include <csignal>

namespace arenda {

namespace {

volatile std::sig_atomic_t g_requested = 0;

extern "C" void onSignal(int)
{
    g_requested = 1;
}

} // namespace

void Interruption::install()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked read returns, so that the password prompt can give up.
    action.sa_flags = SA_RESETHAND;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

bool Interruption::requested()
{
    return g_requested != 0;
}

void Interruption::check()
{
    if (requested())
        throw ToolError(QStringLiteral("Прервано."), ToolError::Interrupted);
}

void Interruption::reset()
{
    g_requested = 0;
}

} // namespace arenda
