#pragma once

#include <string_view>

#include "plugin/ParameterTable.h"

// Responses recorded from the same unit share a family in their names; the
// editor's "type" menu and the render tool's list gather each family under its
// unit's name, in this order, and list the rest on their own.
inline constexpr const char* impulseResponseGroups[] = { "Yolande YE701 Space Echo", "Master MME-II" };

// The group of impulse response `type`, or an empty text for one on its own.
inline const char* impulseResponseGroupOf (int type)
{
    const std::string_view name (impulseResponseNameOf (type));

    if (name.find ("Mode ") != std::string_view::npos)
        return impulseResponseGroups[0];
    if (name.find ("MME-II") != std::string_view::npos)
        return impulseResponseGroups[1];
    return "";
}
