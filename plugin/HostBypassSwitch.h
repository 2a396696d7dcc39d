#pragma once

namespace Steinberg
{
class FUnknown;
namespace Vst
{
class IComponentHandler;
}
} // namespace Steinberg

// The way from the plug-in to the host's own bypass switch.
//
// JUCE's wrappers keep their bypass parameter to themselves: the processor
// never sees the parameter object, only the call it gets (processBlock or
// processBlockBypassed). In VST3 the plug-in can still ask the host to switch
// it, as the host's own button would: through the component handler the host
// gave the edit controller, with an edit on the wrapper's bypass parameter ID.
// An LV2 host keeps its "enabled" port to itself, so there nothing can switch.
//
// Message thread only.
class HostBypassSwitch
{
public:
    // The ID JUCE's VST3 wrapper gives the bypass parameter it adds ('byps').
    static constexpr unsigned int wrapperBypassId = 0x62797073u;

    HostBypassSwitch() = default;
    HostBypassSwitch (const HostBypassSwitch&) = delete;
    HostBypassSwitch& operator= (const HostBypassSwitch&) = delete;
    ~HostBypassSwitch();

    // The host's component handler, or nullptr when it takes it back.
    void setComponentHandler (Steinberg::FUnknown* handler);

    bool canSwitch() const noexcept { return handler != nullptr; }

    // One edit gesture that sets the host's bypass: begin, value, end, so the
    // host records it like its own button. Does nothing when it cannot switch.
    void switchTo (bool bypassed);

private:
    Steinberg::Vst::IComponentHandler* handler = nullptr;
};
