#pragma once

#include <functional>

// Ctrl-C (SIGINT), SIGTERM and SIGHUP end a render cleanly and say so. The
// signals are held back in every thread and taken by one thread of its own,
// which then runs in an ordinary context: it can take the locks the render
// holds while it commits a file, so what it reports is what is on disk.
namespace stopsignals
{
// Call before any other thread starts (threads inherit the held-back
// signals). On a signal, onStop(signal) runs on the waiting thread; then
// every open temporary file is removed and the process ends by that signal,
// as it would have without this.
void watch (std::function<void (int signalNumber)> onStop);

// "SIGINT (Ctrl-C)", "SIGTERM", "SIGHUP".
const char* nameOf (int signalNumber);
} // namespace stopsignals
