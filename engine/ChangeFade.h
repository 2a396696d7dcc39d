#pragma once

namespace emberhollow
{
// How long a change of sound takes: the outgoing convolution stage fades out
// and a new tone setting glides in over this time. Short enough to feel
// immediate, long enough not to click.
inline constexpr double changeFadeSeconds = 0.02;
} // namespace emberhollow
