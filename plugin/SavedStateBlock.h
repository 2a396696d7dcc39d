#pragma once

#include <juce_core/juce_core.h>

#include "plugin/EmbeddedImpulse.h"

// The plug-in's saved state as bytes: its settings element as JUCE's binary
// XML block and, when the user's file is loaded, the file's element inside the
// settings and the file's FLAC right after the block. The plug-in writes its
// state with write(); tools and tests that hand the plug-in a file the way a
// host does (in a saved state) write theirs with it too.
namespace SavedStateBlock
{
// settings with the file's element added (and whether the file is in use),
// then the FLAC. Without a file, settings alone.
juce::MemoryBlock write (juce::XmlElement settings, const EmbeddedImpulse* file, bool fileInUse);

// Whether a state's file element (EmbeddedImpulse::tag) says the file is in use.
bool isFileInUse (const juce::XmlElement& fileElement);

// Where the bytes after the XML block begin (JUCE ends the text with a zero),
// for a block whose first eight bytes are a binary XML header.
size_t tailOffset (const void* data);
} // namespace SavedStateBlock
