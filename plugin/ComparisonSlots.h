#pragma once

#include <array>
#include <optional>
#include <vector>

#include "state/SavedStateBlock.h"

// The A/B comparison an instance holds: two settings, one of which the
// parameters show. The shown side's values are the parameters' own, so every
// call takes the current setting and keeps it in the shown side first. A side
// never filled (a new instance, a state from before the comparison) starts as
// a copy of the other. Not thread-safe: the processor serialises the calls.
class ComparisonSlots
{
public:
    using Setting = SavedStateBlock::Setting;

    int shownSide() const noexcept { return shown; }

    // Shows `side` (0 for A, 1 for B): the setting to apply, or nothing when
    // that side is shown already.
    std::optional<Setting> show (int side, const Setting& current);

    // A copied onto B: the setting to apply when B is shown, else nothing.
    std::optional<Setting> copyAToB (const Setting& current);

    // Both sides, for the saved state.
    std::vector<Setting> sides (const Setting& current) const;

    // A state's sides (two, or none for a state before them) with the side it showed.
    void restore (const std::vector<Setting>& saved, int shownSide, const Setting& current);

private:
    std::array<std::optional<Setting>, 2> slots;
    int shown = 0;
};
