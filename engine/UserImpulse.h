#pragma once

#include <array>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/ImpulsePreparation.h"

namespace emberhollow
{
// An impulse response of the user's own: the samples a file gave (at most a
// little over maxImpulseSeconds of them), converted to a set rate (8 to 48 kHz:
// see RateFactors.h) the first time a stage is built at that rate, and kept
// there. Converting is the slow part (a few hundred milliseconds for 4 s of
// stereo at the best quality), so it happens on the thread that builds stages,
// never when a file or a saved state is read, and only for the rate the host
// runs at. The instance that loaded it and every stage built from it share it,
// on any thread.
class UserImpulse
{
public:
    static constexpr int maxChannels = 2;

    // The response as the file gave it: channelCount channels of length
    // samples at rate (at least maxImpulseSeconds of it when the file is that
    // long: what follows is never heard), and how long the whole file is.
    struct Source
    {
        std::array<const float*, maxChannels> channels {};
        int channelCount = 0;
        int length = 0;
        double rate = 0.0;
        double fileSeconds = 0.0;
    };

    // Keeps a copy of the source. Null for a source with no samples, not 1 or
    // 2 channels, or when an allocation fails.
    static std::shared_ptr<const UserImpulse> make (const Source& source);

    // The response at a set rate, valid as long as this object. The first call
    // for a rate converts (ResponseResampler); later ones wait for a conversion
    // running on another thread, and calls for other rates take a short lock to
    // find their own. A conversion that fails (out of memory) gives a response
    // with no channels.
    StoredResponse at (int setRate) const noexcept;

    // The lengths at() would give (no samples, no conversion, no lock): what
    // "length" keeps of the response and the tail it rings, known without waiting.
    StoredResponse lengthsAt (int setRate) const noexcept;

    int getChannelCount() const noexcept { return channelCount; }
    // The whole file's length, and the part of it "length" can use.
    double getFileSeconds() const noexcept { return fileSeconds; }
    double getUsedSeconds() const noexcept;

private:
    struct RateSet
    {
        int setRate = 0;
        int fullLength = 0;  // the whole file at this rate
        int heldLength = 0;  // what is kept of it: at most maxImpulseSeconds
        std::once_flag converted;
        bool convertedWell = false;
        std::array<std::vector<float>, maxChannels> channels;
    };

    UserImpulse() = default;
    // The set for a rate, made on its first use; null when that allocation fails.
    RateSet* setFor (int setRate) const noexcept;
    void convert (RateSet& set) const noexcept;

    int channelCount = 0;
    double fileSeconds = 0.0;
    double sourceRate = 0.0;
    std::array<std::vector<float>, maxChannels> source;
    // One set per rate a stage was built at (a host changes rates rarely), in
    // a list so a set stays where it is while another is added.
    mutable std::mutex setsLock;
    mutable std::list<RateSet> sets;
};
} // namespace emberhollow
