/*
 * Holds two settings and the index of the shown one; the caller passes in the live setting and
 * applies whatever comes back. The shown slot may lag behind the parameters, so `current` stands
 * in for it.
 */
#include "plugin/ComparisonSlots.h"

std::optional<ComparisonSlots::Setting> ComparisonSlots::show (int side, const Setting& current)
{
    if (side == shown || side < 0 || side > 1)
        return std::nullopt;

    slots[(size_t) shown] = current;
    shown = side;
    auto& next = slots[(size_t) side];
    if (! next)
        next = current;
    return next;
}

std::optional<ComparisonSlots::Setting> ComparisonSlots::copyAToB (const Setting& current)
{
    slots[(size_t) shown] = current;
    // While B is shown, A is filled: show() and restore() both store it before B can be shown.
    slots[1] = slots[0];
    return shown == 1 ? slots[1] : std::nullopt;
}

std::vector<ComparisonSlots::Setting> ComparisonSlots::sides (const Setting& current) const
{
    std::vector<Setting> both;
    for (int side = 0; side < 2; ++side)
        both.push_back (side == shown ? current : slots[(size_t) side].value_or (current));
    return both;
}

void ComparisonSlots::restore (const std::vector<Setting>& saved, int shownSide, const Setting& current)
{
    if (saved.size() != 2)
    {
        slots = {};
        shown = 0;
        slots[0] = current;
        return;
    }

    shown = shownSide == 1 ? 1 : 0;
    slots[0] = saved[0];
    slots[1] = saved[1];
    // For the shown side, the live setting wins over the saved one.
    slots[(size_t) shown] = current;
}
