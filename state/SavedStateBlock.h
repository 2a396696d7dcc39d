#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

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

// The XML of a binary XML block (any root element), or nothing when the block
// is not one as JUCE writes it. JUCE's parser accepts an element whose text
// stops part-way through its attributes, which would restore half of a
// truncated state; such text does not end in '>' and is refused here. So is
// text JUCE's parser or strings cannot work on safely: text that is not UTF-8
// in its shortest form, markup a saved state never has (on some, the parser
// never returns), an '&' that starts no reference JUCE writes, and values with
// characters beyond Unicode. Untrusted blocks (hosts' saved states, state
// files) are read with this, never with JUCE's getXmlFromBinary.
std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

// A number in an attribute of a state read by readXml, or fallback when the
// attribute is missing. Nothing when it is not a finite number, or when JUCE's
// number reader cannot read it safely: the reader collects an exponent in an
// int and overflows on more than nine digits (no saved value has more than
// three).
std::optional<double> readNumber (const juce::XmlElement& element, juce::StringRef name, double fallback);
} // namespace SavedStateBlock
