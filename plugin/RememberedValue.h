#pragma once

#include <atomic>

// A setting as the reverb last acted on it (a response built, a tone law
// applied), so that a change notification that leaves a parameter where it
// was, or moves it within a dead band, costs nothing.
//
// Parameter reactions run on whichever thread changed the parameter, so two
// threads can follow the same value at once (the editor and host automation).
// Both calls below read the parameter again after every store until what is
// remembered agrees with what they read: whichever thread stores last has then
// seen the parameter's latest value, and the remembered value never stays
// behind a parameter that has stopped moving. Lock-free; no waiting.
template <typename T>
class RememberedValue
{
public:
    explicit RememberedValue (T initial) noexcept : value (initial) {}

    T get() const noexcept { return value.load(); }

    // Takes read()'s value whenever hasMoved (read(), remembered) is true, and
    // returns whether it took any.
    template <typename Read, typename HasMoved>
    bool follow (Read read, HasMoved hasMoved) noexcept
    {
        bool took = false;

        for (;;)
        {
            const T now = read();
            T remembered = value.load();

            if (! hasMoved (now, remembered))
                return took;

            if (value.compare_exchange_strong (remembered, now))
                took = true;
        }
    }

    // Takes read()'s value whatever it is (when the reverb has just been set
    // up from the parameters).
    template <typename Read>
    void adopt (Read read) noexcept
    {
        follow (read, [] (T now, T remembered) { return now != remembered; });
    }

private:
    std::atomic<T> value;
};
