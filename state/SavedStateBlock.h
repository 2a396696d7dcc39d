#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "state/EmbeddedImpulse.h"

// The plug-in's saved state as bytes, in both directions: its settings element
// as JUCE's binary XML block and, when the user's file is loaded, the file's
// element inside the settings and the file's FLAC right after the block. This
// is the one place that knows the element, its attributes and where the bytes
// go; the processor, the render tool and the tests read and write through it.
//
// The settings element carries the format's version. Version 1 had none; from
// version 2 on the attribute is written; version 3 added the player's controls
// (dwell, pre-delay, low cut), the recalled preset's name and the A/B
// comparison's two sides (a child element older builds pass over). A reader
// keeps what it knows of any
// version: parameters it does not know are passed over, and parameters a state
// does not hold are missing from what read() gives, for the caller to leave at
// their neutral value. Every function may run on any thread.
class SavedStateBlock
{
public:
    // The version this build writes.
    static constexpr int currentVersion = 3;
    // The version of a state whose settings carry none.
    static constexpr int unversioned = 1;

    // 0..1 values by parameter ID, in the order they are written.
    using Values = std::vector<std::pair<juce::String, double>>;

    // One side of the A/B comparison: its values, and the preset it came from
    // with whether a control moved since that preset was recalled.
    struct Setting
    {
        Values parameters;
        juce::String presetName;
        bool presetEdited = false;
    };

    struct Contents
    {
        int version = currentVersion;
        Values parameters;
        // The preset last recalled (empty: none, as in states before version 3)
        // and whether a control moved since.
        juce::String presetName;
        bool presetEdited = false;
        // A and B, or none (states before version 3); comparisonShown is the
        // one the parameters are, 0 for A.
        std::vector<Setting> comparison;
        int comparisonShown = 0;
        std::optional<EmbeddedImpulse> file;
        bool fileInUse = false;

        // The value a parameter has in the state, if it holds one.
        std::optional<double> valueOf (juce::StringRef id) const;
    };

    // What may follow the state's own bytes: a plug-in's own block ends with
    // the file's FLAC, while a VST3 host's component state has the wrapper's
    // data after it.
    enum class Trailing { refused, kept };

    struct Read
    {
        std::optional<Contents> contents; // set when the state was read
        juce::String refusal;             // why not, otherwise
        juce::MemoryBlock trailer;        // what followed the state (Trailing::kept)
        bool otherElement = false;        // refused as readable XML of another element
    };

    // Reads a block, taking the parameters it knows by their IDs. A block is
    // read whole or refused whole: not this plug-in's settings, unreadable
    // text, a known parameter that is not a number, a version that is not a
    // whole number, or a file element that does not read with its bytes.
    static Read read (const void* data, size_t size, const juce::StringArray& parameterIds, Trailing trailing = Trailing::refused);

    static juce::MemoryBlock write (const Contents& contents);

    // The settings element as given (with the file's element added, and
    // whether the file is in use), then the FLAC; for tests that write states
    // no build would write. Without a file, settings alone.
    static juce::MemoryBlock write (juce::XmlElement settings, const EmbeddedImpulse* file, bool fileInUse);

    // Where the file's bytes begin after the XML block (JUCE ends the text with
    // a zero), for a block whose first eight bytes are a binary XML header.
    static size_t tailOffset (const void* data);

    // The XML of a binary XML block (any root element), or nothing when the block
    // is not one as JUCE writes it. JUCE's parser accepts an element whose text
    // stops part-way through its attributes, which would restore half of a
    // truncated state; such text does not end in '>' and is refused here. So is
    // text JUCE's parser or strings cannot work on safely: text that is not UTF-8
    // in its shortest form, markup a saved state never has (on some, the parser
    // never returns), an '&' that starts no reference JUCE writes, and values with
    // characters beyond Unicode. Untrusted blocks (hosts' saved states, state
    // files) are read with this, never with JUCE's getXmlFromBinary.
    static std::unique_ptr<juce::XmlElement> readXml (const void* data, size_t size);

    // Whether a block is readable XML whose element is this plug-in's settings
    // (whatever its values): a plug-in's own block, not a host's around it.
    static bool holdsSettings (const void* data, size_t size);

    // The settings element's tag, and the tag of the file's element in it.
    static const juce::Identifier settingsTag;
    static const juce::Identifier fileTag;
    // The A/B comparison's element in the settings, and each side's in it.
    static const juce::Identifier comparisonTag;
    static const juce::Identifier slotTag;

private:
    static std::optional<double> readNumber (const juce::XmlElement& element, juce::StringRef name, double fallback);
    static std::optional<int> readVersion (const juce::XmlElement& settings);
    static std::optional<EmbeddedImpulse> readFile (const juce::XmlElement& element, const void* flacBytes, size_t size);
    static std::unique_ptr<juce::XmlElement> fileElement (const EmbeddedImpulse& file, bool inUse);
    static std::optional<Values> readValues (const juce::XmlElement& element, const juce::StringArray& parameterIds, juce::String& unreadable);
    static std::optional<std::vector<Setting>> readComparison (const juce::XmlElement& settings, const juce::StringArray& parameterIds, int& shown);
    static void writeComparison (juce::XmlElement& settings, const Contents& contents);
};
