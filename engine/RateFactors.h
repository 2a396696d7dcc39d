#pragma once

// How the host rate and the "quality" setting map onto the rates the reverb
// runs at. The stored impulse responses exist at 44100 and 48000 Hz; host rates
// of 2x and 4x those are brought down by F first, and the quality setting
// reduces the convolution rate by a further f.

// The host rates the block chain runs at; at any other rate audio passes through dry.
inline constexpr double supportedHostRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

// Rate of the impulse-response set used at a host rate: 48000 for the 48 kHz
// family, 44100 for everything else (including unsupported rates).
inline int impulseSetRateFor (double hostRate) noexcept
{
    return (hostRate == 48000.0 || hostRate == 96000.0 || hostRate == 192000.0) ? 48000 : 44100;
}

// F: 2 at 88.2/96 kHz, 4 at 176.4/192 kHz, 1 otherwise.
inline int hostRateFactorFor (double hostRate) noexcept
{
    if (hostRate == 88200.0 || hostRate == 96000.0)
        return 2;

    if (hostRate == 176400.0 || hostRate == 192000.0)
        return 4;

    return 1;
}

inline bool isSupportedHostRate (double hostRate) noexcept
{
    for (double rate : supportedHostRates)
        if (hostRate == rate)
            return true;

    return false;
}

// f: quality 1 ("Low") runs the convolution at a quarter of the set rate,
// 2 ("Mid") at half, 3 ("High") at the full rate; anything else counts as 1.
inline int qualityFactorFor (int quality) noexcept
{
    switch (quality)
    {
        case 2: return 2;
        case 3: return 1;
        default: return 4;
    }
}
