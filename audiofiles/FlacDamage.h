#pragma once

#include <juce_core/juce_core.h>

// Decodes a whole FLAC file with libFLAC, checking every frame and the MD5
// signature of the audio the encoder stored. Returns what is wrong, or an
// empty text when the file decodes cleanly. JUCE's own FLAC reader passes over
// a damaged frame as silence, so this is the check that a render hears the
// file as it was made.
juce::String findFlacDamage (const juce::File& file);
