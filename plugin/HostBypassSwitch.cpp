#include "plugin/HostBypassSwitch.h"

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

HostBypassSwitch::~HostBypassSwitch()
{
    setComponentHandler (nullptr);
}

void HostBypassSwitch::setComponentHandler (Steinberg::FUnknown* newHandler)
{
    // JUCE hands over the host's IComponentHandler as its FUnknown base (single
    // inheritance, so the same address). A static cast keeps the plug-in free of
    // the interface-ID symbols that only the VST3 wrapper defines.
    auto* next = static_cast<Steinberg::Vst::IComponentHandler*> (newHandler);
    if (next == handler)
        return;

    if (next != nullptr)
        next->addRef();
    if (handler != nullptr)
        handler->release();
    handler = next;
}

void HostBypassSwitch::switchTo (bool bypassed)
{
    if (handler == nullptr)
        return;

    handler->beginEdit (wrapperBypassId);
    handler->performEdit (wrapperBypassId, bypassed ? 1.0 : 0.0);
    handler->endEdit (wrapperBypassId);
}
