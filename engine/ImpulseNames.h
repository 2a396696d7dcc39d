/*
 * Holds the names and menu groups of the built-in responses as compile-time constants, and derives
 * a names-only array from the same table so the two cannot disagree. A row's position is its
 * identity: findImpulse takes number - 1 as the index into length and offset tables sized by the
 * same count. Changing the count or the row order therefore has to go together with the sample
 * data.
 */
#pragma once

#include <array>
#include <cstddef>

namespace emberhollow
{
// The impulse-response library's table, in library order: entry k describes
// impulse response k + 1. The order is the library's own, not alphabetical.
inline constexpr int impulseResponseCount = 38;

// The unit several responses were recorded from, which menus gather them
// under; a response from a unit of its own has none.
enum class ImpulseResponseGroup { none, tapeMachine, tapeWithSpring };

// One row of the table. It carries no number of its own, so moving a row gives its name to another
// response's samples.
struct ImpulseResponseEntry
{
    const char* name; // display name
    // Independent of the position: numbers 11 to 15 share tapeWithSpring, 17 to 34 tapeMachine,
    // and 16 between them has none.
    ImpulseResponseGroup group;
};

// The explicit size makes a surplus row a compile error, but a missing one would compile and leave
// a null name at the end. Rows don't follow numeric order: number 12 is Brilliance 100 and number
// 13 is Brilliance 25.
inline constexpr ImpulseResponseEntry impulseResponseTable[impulseResponseCount] = {
    { "70's Spring",             ImpulseResponseGroup::none },
    { "Combo30",                 ImpulseResponseGroup::none },
    { "ComboModern",             ImpulseResponseGroup::none },
    { "ComboVintage",            ImpulseResponseGroup::none },
    { "DarkAmp",                 ImpulseResponseGroup::none },
    { "Dubb classic 1",          ImpulseResponseGroup::none },
    { "Dubb king 1",             ImpulseResponseGroup::none },
    { "Dubb king 2",             ImpulseResponseGroup::none },
    { "Dubb classic 2",          ImpulseResponseGroup::none },
    { "Fox 3180",                ImpulseResponseGroup::none },
    { "MME-II (Brilliance 0)",   ImpulseResponseGroup::tapeWithSpring },
    { "MME-II (Brilliance 100)", ImpulseResponseGroup::tapeWithSpring },
    { "MME-II (Brilliance 25)",  ImpulseResponseGroup::tapeWithSpring },
    { "MME-II (Brilliance 50)",  ImpulseResponseGroup::tapeWithSpring },
    { "MME-II (Brilliance 75)",  ImpulseResponseGroup::tapeWithSpring },
    { "MetalAmp",                ImpulseResponseGroup::none },
    { "Mode 01",                 ImpulseResponseGroup::tapeMachine },
    { "Mode 02",                 ImpulseResponseGroup::tapeMachine },
    { "Mode 03",                 ImpulseResponseGroup::tapeMachine },
    { "Mode 04",                 ImpulseResponseGroup::tapeMachine },
    { "Mode 05 long",            ImpulseResponseGroup::tapeMachine },
    { "Mode 05",                 ImpulseResponseGroup::tapeMachine },
    { "Mode 06 long",            ImpulseResponseGroup::tapeMachine },
    { "Mode 06",                 ImpulseResponseGroup::tapeMachine },
    { "Mode 07",                 ImpulseResponseGroup::tapeMachine },
    { "Mode 08 long",            ImpulseResponseGroup::tapeMachine },
    { "Mode 08",                 ImpulseResponseGroup::tapeMachine },
    { "Mode 09 long",            ImpulseResponseGroup::tapeMachine },
    { "Mode 09",                 ImpulseResponseGroup::tapeMachine },
    { "Mode 10 long",            ImpulseResponseGroup::tapeMachine },
    { "Mode 10",                 ImpulseResponseGroup::tapeMachine },
    { "Mode 11 long",            ImpulseResponseGroup::tapeMachine },
    { "Mode 11",                 ImpulseResponseGroup::tapeMachine },
    { "Mode Reverb only",        ImpulseResponseGroup::tapeMachine },
    { "Panzer2a",                ImpulseResponseGroup::none },
    { "Monovoice EC100",         ImpulseResponseGroup::none },
    { "Vintage Spring type 1",   ImpulseResponseGroup::none },
    { "Vintage Spring type 2",   ImpulseResponseGroup::none },
};

// The display names alone: entry k names impulse response k + 1.
inline constexpr auto impulseResponseNames = []
{
    // The braces matter: before C++20 a constant-evaluated function may not declare an
    // uninitialized array.
    std::array<const char*, impulseResponseCount> names {};
    // Copies pointers only; they stay valid because string literals live as long as the program.
    for (std::size_t k = 0; k < names.size(); ++k)
        names[k] = impulseResponseTable[k].name;
    return names;
}();
} // namespace emberhollow
