#pragma once

#include "engine/ImpulseNames.h"

// Responses recorded from the same unit share a group in the library's table;
// the editor's "type" menu and the render tool's list gather each group under
// its unit's name, in this order, and list the rest on their own.
inline constexpr const char* impulseResponseGroups[] = { "Yolande YE701 Space Echo", "Master MME-II" };

// The group of impulse response `type`, or an empty text for one on its own.
inline const char* impulseResponseGroupOf (int type)
{
    if (type < 1 || type > emberhollow::impulseResponseCount)
        return "";

    switch (emberhollow::impulseResponseTable[type - 1].group)
    {
        case emberhollow::ImpulseResponseGroup::tapeMachine: return impulseResponseGroups[0];
        case emberhollow::ImpulseResponseGroup::tapeWithSpring: return impulseResponseGroups[1];
        case emberhollow::ImpulseResponseGroup::none: break;
    }
    return "";
}
