#include "engine/data/ImpulseDesign.h"

#include "engine/ImpulseNames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace irmodel
{
namespace
{
// Sample counts at 44100 and 48000 Hz, in library order.
constexpr int unitLengths[unitCount][rateCount] = {
    { 117716, 127096 }, { 61780, 66716 },   { 142048, 154132 }, { 135744, 147736 }, { 84776, 93720 },
    { 172340, 187560 }, { 172852, 186804 }, { 159020, 173068 }, { 172352, 187580 }, { 164900, 179392 },
    { 115648, 126288 }, { 115960, 122984 }, { 115680, 121780 }, { 114748, 121672 }, { 113364, 120004 },
    { 70016, 82308 },   { 39272, 42740 },   { 168016, 182868 }, { 172588, 187844 }, { 76576, 83348 },
    { 112728, 122688 }, { 138156, 150360 }, { 153704, 167332 }, { 99336, 107396 },  { 69768, 75660 },
    { 138040, 150236 }, { 57968, 63088 },   { 107412, 116744 }, { 77892, 84192 },   { 166236, 180920 },
    { 85212, 92540 },   { 171772, 186956 }, { 88552, 96376 },   { 135584, 147568 }, { 85016, 92528 },
    { 89272, 97160 },   { 148440, 161556 }, { 139196, 151496 },
};

bool startsWith (const std::string& text, const char* prefix)
{
    return text.rfind (prefix, 0) == 0;
}

bool contains (const std::string& text, const char* part)
{
    return text.find (part) != std::string::npos;
}

// Ranges of one family of spring tanks.
struct TankRanges
{
    int minSprings, maxSprings;
    double minTrip, maxTrip;             // s
    double minTransition, maxTransition; // Hz
    double minDecay, maxDecay;           // s, T60 in the middle of the band
    double minHighPass, maxHighPass;     // Hz
    double minDrive, maxDrive;           // Hz, the drive coil's corner
    double minPickup, maxPickup;         // Hz, the pickup's corner
    double minHighRatio, maxHighRatio;   // T60 at 4 kHz over the mid T60
};

// Decay classes of the datasheets: short 1.2-2.0 s (amp tanks), medium 1.75-3.0 s
// (stand-alone tanks), long 2.75-4.0 s (dub tanks), drawn inside with a margin.
constexpr TankRanges ampRanges { 2, 2, 0.044, 0.062, 4200.0, 4600.0, 1.3, 1.85, 150.0, 250.0, 560.0, 680.0, 1900.0, 2300.0, 0.5, 0.6 };
// The dark amp's band ends below 4 kHz: its top octave holds the band's edge,
// which dies more slowly than the design's 4 kHz, so its highs are designed shorter.
constexpr TankRanges darkAmpRanges { 2, 2, 0.046, 0.056, 3200.0, 3600.0, 1.3, 1.7, 120.0, 180.0, 400.0, 440.0, 1350.0, 1500.0, 0.47, 0.56 };
constexpr TankRanges metalAmpRanges { 2, 2, 0.044, 0.052, 4600.0, 5000.0, 1.35, 1.7, 150.0, 220.0, 620.0, 700.0, 2200.0, 2500.0, 0.5, 0.6 };
constexpr TankRanges standaloneRanges { 2, 3, 0.055, 0.075, 3800.0, 4500.0, 1.95, 2.7, 75.0, 120.0, 480.0, 580.0, 1600.0, 1950.0, 0.5, 0.6 };
constexpr TankRanges dubRanges { 3, 3, 0.062, 0.085, 3600.0, 4100.0, 2.95, 3.7, 80.0, 110.0, 440.0, 520.0, 1500.0, 1750.0, 0.5, 0.6 };
constexpr TankRanges tapeSpringRanges { 2, 2, 0.044, 0.052, 4300.0, 4500.0, 1.5, 2.0, 80.0, 120.0, 520.0, 620.0, 1800.0, 2100.0, 0.5, 0.6 };

// The tail must be well down before the final fade: T60 at most this share of the length.
constexpr double maxDecayShare = 1.05;

double shortestLength (int number)
{
    return std::min (unitLengths[number - 1][0] / 44100.0, unitLengths[number - 1][1] / 48000.0);
}

// Fills the unit's tank from its family ranges. `bias` in [0, 1] pushes the
// draws toward the long, dark, deeply modulated end of the ranges.
void designTank (UnitDesign& unit, const TankRanges& ranges, SplitMix64& random, double bias)
{
    const auto pick = [&random, bias] (double low, double high)
    { return low + (high - low) * (bias * 0.5 + (1.0 - bias * 0.5) * random.uniform()); };
    const auto pickLow = [&random, bias] (double low, double high)
    { return low + (high - low) * (1.0 - bias * 0.5) * random.uniform(); };

    unit.transition = pickLow (ranges.minTransition, ranges.maxTransition);
    unit.inputHighPass = random.uniform (ranges.minHighPass, ranges.maxHighPass);
    // Darker transducers toward the biased end.
    unit.driveCorner = ranges.maxDrive - (ranges.maxDrive - ranges.minDrive) * pick (0.0, 1.0);
    unit.pickupCorner = ranges.maxPickup - (ranges.maxPickup - ranges.minPickup) * pick (0.0, 1.0);
    const double decay = std::min (pick (ranges.minDecay, ranges.maxDecay), maxDecayShare * shortestLength (unit.number));

    const int count = ranges.minSprings + (int) (random.next() % (std::uint64_t) (ranges.maxSprings - ranges.minSprings + 1));
    // The springs of a tank are of one wire: the same dispersion and damping, different lengths.
    // A low coefficient spreads the dispersion down through the band: the first
    // arrival is already a rising chirp, 3 kHz several ms behind the bass.
    const double coefficient = random.uniform (0.42, 0.52);
    const int sections = 2 * (int) std::lround (random.uniform (62.0, 72.0));
    const double bassRatio = random.uniform (1.4, 1.5);
    const double highRatio = random.uniform (ranges.minHighRatio, ranges.maxHighRatio) - 0.05 * bias;
    // Round trips that share no simple ratio and spread over the range, each
    // spring in its own part of it, so their arrivals interleave and the tail fills.
    const auto tripOf = [&] (int i)
    { return ranges.minTrip + (ranges.maxTrip - ranges.minTrip) * (i + random.uniform (0.2, 0.8)) / count; };
    for (int i = 0; i < count; ++i)
    {
        SpringDesign spring;
        spring.roundTrip = tripOf (i);
        spring.allpassCoefficient = coefficient;
        spring.sections = sections;
        spring.decayTime = decay;
        spring.bassRatio = bassRatio;
        spring.highRatio = highRatio;
        // Enough scattering that the round trips blur into a wash within a
        // few of them, as a real tank's do by about 150 ms.
        spring.scatterSections = 12 + (int) (random.next() % 3);
        spring.scatterBandwidth = random.uniform (195.0, 325.0);
        spring.modulationDepth = random.uniform (0.00015, 0.00025) * (1.0 + bias);
        spring.modulationRate = random.uniform (4.0, 8.0);
        spring.gain = random.uniform (0.85, 1.0) / std::sqrt ((double) count);
        spring.noiseSeed = random.next();
        unit.springs.push_back (spring);
    }
    unit.chirpLevel = random.uniform (-45.0, -25.0);
}

// Playback-head positions of the multi-head machine, as delays at normal speed.
struct MachineHeads
{
    double delays[3];
    double slowFactor; // delay factor of the slower tape speed
};

MachineHeads machineHeads()
{
    SplitMix64 random (hashName ("multi-head tape machine"));
    MachineHeads heads {};
    heads.delays[0] = random.uniform (0.065, 0.080);
    heads.delays[1] = heads.delays[0] * random.uniform (1.9, 2.05);
    heads.delays[2] = heads.delays[0] * random.uniform (2.85, 3.1);
    heads.slowFactor = random.uniform (1.6, 1.8);
    return heads;
}

void designTapeLoop (TapeDesign& tape, SplitMix64& random, double decayTime, bool dark)
{
    tape.feedbackDelay = *std::max_element (tape.headDelays.begin(), tape.headDelays.end());
    tape.intensity = std::pow (10.0, -3.0 * tape.feedbackDelay / decayTime);
    // Every pass over the heads loses highs again: each repeat is darker than the last.
    tape.lowPass = dark ? random.uniform (2500.0, 2900.0) : random.uniform (3000.0, 3500.0);
    tape.spacingCorner = random.uniform (4000.0, 5500.0);
    tape.highPass = random.uniform (70.0, 120.0);
    tape.wowDepth = random.uniform (0.0012, 0.0018);
    tape.wowRate = random.uniform (0.6, 1.0);
    tape.flutterDepth = random.uniform (0.0004, 0.0006);
    tape.flutterRate = random.uniform (8.0, 10.0);
    tape.wowPhase = random.uniform (0.0, 6.283185307179586);
    tape.flutterPhase = random.uniform (0.0, 6.283185307179586);
    tape.noiseSeed = random.next();
}

int numberAfter (const std::string& text, const char* prefix)
{
    return std::atoi (text.c_str() + std::string (prefix).size());
}
} // namespace

std::uint64_t SplitMix64::next()
{
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SplitMix64::uniform()
{
    return (double) (next() >> 11) * (1.0 / 9007199254740992.0);
}

double SplitMix64::uniform (double low, double high)
{
    return low + (high - low) * uniform();
}

double SplitMix64::logUniform (double low, double high)
{
    return low * std::pow (high / low, uniform());
}

std::uint64_t hashName (const std::string& text)
{
    std::uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a
    for (const unsigned char c : text)
        hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

double UnitDesign::shortestRoundTrip() const
{
    double shortest = 1.0e9;
    for (const auto& spring : springs)
        shortest = std::min (shortest, spring.roundTrip);
    return shortest;
}

double UnitDesign::designDecayTime() const
{
    return springs.empty() ? 0.0 : springs.front().decayTime;
}

int storedLength (int number, int rate)
{
    return unitLengths[number - 1][rate == 44100 ? 0 : 1];
}

UnitDesign designUnit (int number)
{
    if (number < 1 || number > unitCount)
        throw std::out_of_range ("impulse-response number");

    UnitDesign unit;
    unit.number = number;
    unit.name = emberhollow::impulseResponseNames[number - 1];
    unit.lengths[0] = unitLengths[number - 1][0];
    unit.lengths[1] = unitLengths[number - 1][1];
    const std::string& name = unit.name;
    const double length = shortestLength (number);

    if (startsWith (name, "MME-II"))
    {
        // One machine at five brilliance settings: everything but the shelf is shared.
        SplitMix64 random (hashName ("MME-II"));
        unit.family = Family::tapeWithSpring;
        unit.hasTape = true;
        designTank (unit, tapeSpringRanges, random, 0.0);
        const double base = random.uniform (0.105, 0.115);
        unit.tape.headDelays = { base, 2.0 * base, 3.0 * base };
        unit.tape.headGains = { 1.0, 0.85, 0.7 };
        designTapeLoop (unit.tape, random, 0.8 * 2.5, false);
        unit.springShare = 0.2;
        unit.smearSeed = random.next();
        const int brilliance = numberAfter (name, "MME-II (Brilliance ");
        unit.shelfGain = -12.0 + 24.0 * brilliance / 100.0;
        return unit;
    }

    SplitMix64 random (hashName (name));
    unit.smearSeed = hashName (name + " smear");

    if (startsWith (name, "Mode "))
    {
        unit.family = Family::tapeMachine;
        const bool reverbOnly = contains (name, "Reverb only");
        const int mode = reverbOnly ? 12 : numberAfter (name, "Mode ");
        const bool slow = contains (name, "long");
        unit.hasSpring = mode >= 5;
        unit.hasTape = mode <= 11;
        if (unit.hasSpring)
            designTank (unit, standaloneRanges, random, slow ? 0.6 : 0.0);

        if (unit.hasTape)
        {
            // Heads selected by each mode: single heads, a pair, then combinations with the spring.
            static const std::vector<int> modeHeads[11] = { { 0 }, { 1 }, { 2 }, { 1, 2 }, { 0 }, { 1 },
                                                            { 2 }, { 0, 1 }, { 1, 2 }, { 0, 2 }, { 0, 1, 2 } };
            const MachineHeads heads = machineHeads();
            for (const int head : modeHeads[mode - 1])
            {
                unit.tape.headDelays.push_back (heads.delays[head] * (slow ? heads.slowFactor : 1.0));
                unit.tape.headGains.push_back (random.uniform (0.8, 1.0));
            }
            designTapeLoop (unit.tape, random, random.uniform (0.75, 0.9) * length, slow);
            unit.springShare = unit.hasSpring ? random.uniform (0.35, 0.6) : 0.0;
        }
        return unit;
    }

    if (startsWith (name, "Combo"))
    {
        unit.family = Family::ampTank;
        designTank (unit, ampRanges, random, 0.0);
    }
    else if (name == "DarkAmp")
    {
        unit.family = Family::ampTank;
        designTank (unit, darkAmpRanges, random, 0.3);
    }
    else if (name == "MetalAmp")
    {
        unit.family = Family::ampTank;
        designTank (unit, metalAmpRanges, random, 0.0);
        unit.shelfGain = random.uniform (3.0, 5.0);
    }
    else if (startsWith (name, "Dubb"))
    {
        unit.family = Family::dubTank;
        designTank (unit, dubRanges, random, contains (name, "king") ? 1.0 : 0.0);
    }
    else
    {
        unit.family = Family::standaloneTank;
        designTank (unit, standaloneRanges, random, 0.0);
    }
    return unit;
}
} // namespace irmodel
