#pragma once

#include <vector>

#include "engine/ImpulsePreparation.h"

namespace emberhollow
{
// A built-in response at any set rate: the stored one itself at 44.1 and
// 48 kHz, and at any other rate a copy converted from the stored set of its
// family (storedSetRateFor) with ResponseResampler, as the user's files are.
// The lengths it will have are known without converting, so the tail a host
// asks for and what "length" keeps need no conversion.
//
// at() allocates and converts (tens of milliseconds for 4 s): call it where a
// stage is built, never on the audio thread. lengthsAt() is cheap and any
// thread may call it.
class BuiltInResponse
{
public:
    // Built-in response `number` (1..38) at setRate; no channels for an unknown number.
    static BuiltInResponse at (int setRate, int number);
    // The lengths at() would give, with no samples.
    static StoredResponse lengthsAt (int setRate, int number) noexcept;

    BuiltInResponse (const BuiltInResponse&) = delete;
    BuiltInResponse& operator= (const BuiltInResponse&) = delete;
    BuiltInResponse (BuiltInResponse&&) = default;

    // Valid while this object lives.
    const StoredResponse& get() const noexcept { return response; }

private:
    BuiltInResponse() = default;

    StoredResponse response;
    std::vector<float> converted; // the samples at a rate no stored set has
};
} // namespace emberhollow
