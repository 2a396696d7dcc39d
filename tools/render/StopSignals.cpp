/*
 * Blocks the stop signals in the calling thread, then leaves a detached thread to wait for one,
 * run the callback, clean up and re-raise it.
 */
#include "StopSignals.h"

#include "TemporaryOutput.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace stopsignals
{
namespace
{
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset (&set);
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&set, signalNumber);
    return set;
}
} // namespace

void watch (std::function<void (int signalNumber)> onStop)
{
    const auto set = stopSignals();
    // Blocking comes before the thread is created so that it inherits the mask, as sigwait needs
    // its signals blocked.
    pthread_sigmask (SIG_BLOCK, &set, nullptr);

    std::thread ([set, onStop = std::move (onStop)]
    {
        int signalNumber = 0;
        while (sigwait (&set, &signalNumber) != 0)
            ;

        onStop (signalNumber);
        TemporaryOutput::removeAllOpen();

        // The process ends as the signal would have ended it, so the shell
        // and a parent see why.
        std::signal (signalNumber, SIG_DFL);
        sigset_t one;
        sigemptyset (&one);
        sigaddset (&one, signalNumber);
        // A raised signal goes to the calling thread and would stay pending while blocked; the
        // other stop signals remain held back.
        pthread_sigmask (SIG_UNBLOCK, &one, nullptr);
        std::raise (signalNumber);
    }).detach();
}

const char* nameOf (int signalNumber)
{
    switch (signalNumber)
    {
        case SIGINT:  return "SIGINT (Ctrl-C)";
        case SIGTERM: return "SIGTERM";
        case SIGHUP:  return "SIGHUP";
        default:      return "a signal";
    }
}
} // namespace stopsignals
