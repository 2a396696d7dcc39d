#include "state/SavedStateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace
{
const juce::Identifier versionAttribute { "version" };
const juce::Identifier inUseAttribute { "inUse" };
const juce::Identifier presetAttribute { "preset" };
const juce::Identifier presetEditedAttribute { "presetEdited" };
const juce::Identifier shownAttribute { "shown" };

// Preset names are the user's own words; a state holds at most this many characters of one.
constexpr int longestPresetName = 200;

// Whether a block's text (numBytes, or up to a zero byte before them) is UTF-8
// as JUCE writes it: every character in its shortest form, none above U+10FFFF,
// no sequence cut short. JUCE's own check lets through longer forms such as
// C0 AB for '+', and its strings count a character by the bytes it would take
// written anew: copying part of such a text writes past the copy's end.
bool isReadableText (const char* bytes, int numBytes) noexcept
{
    const auto* byte = reinterpret_cast<const unsigned char*> (bytes);
    const auto* end = byte + juce::jmax (0, numBytes);

    while (byte < end && *byte != 0)
    {
        const unsigned lead = *byte++;
        if (lead < 0x80)
            continue;

        // How many bytes follow the lead, and the range the first of them must
        // fall in for the character to be in its shortest form and in Unicode.
        int following = 0;
        unsigned lowest = 0x80, highest = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            following = 1;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            following = 2;
            lowest = lead == 0xe0 ? 0xa0 : 0x80;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            following = 3;
            lowest = lead == 0xf0 ? 0x90 : 0x80;
            highest = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
        {
            return false; // a lone continuation byte, C0, C1 or F5 and above
        }

        if (end - byte < following || *byte < lowest || *byte > highest)
            return false;

        for (int i = 0; i < following; ++i)
            if ((*byte++ & 0xc0) != 0x80)
                return false;
    }

    return true;
}

// Whether every '&' in the text starts a reference JUCE writes: one of the five
// named ones (&amp; &lt; &gt; &quot; &apos;) or a character's number, decimal
// or hexadecimal. JUCE's parser takes any other name between '&' and ';' as
// the text it stands for, and when that text starts with '<' it parses it as
// elements and reads past its end.
bool hasOnlyKnownReferences (const char* bytes, int numBytes) noexcept
{
    const auto available = static_cast<size_t> (juce::jmax (0, numBytes));
    const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, available));
    const std::string_view text (bytes, zero != nullptr ? static_cast<size_t> (zero - bytes) : available);

    for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
    {
        const auto rest = text.substr (at + 1);
        const auto isNamed = [&rest] (std::string_view name) { return rest.substr (0, name.size()) == name; };

        if (isNamed ("amp;") || isNamed ("lt;") || isNamed ("gt;") || isNamed ("quot;") || isNamed ("apos;"))
            continue;

        const bool hex = isNamed ("#x");
        if (! hex && ! isNamed ("#"))
            return false;

        const auto digits = rest.substr (hex ? 2 : 1);
        const auto end = digits.find_first_not_of (hex ? "0123456789abcdefABCDEF" : "0123456789");
        if (end == 0 || end == std::string_view::npos || end > 8 || digits[end] != ';')
            return false;
    }

    return true;
}

// Whether every value an element and its children hold is text JUCE's strings
// can work on. The parser writes a character reference beyond Unicode (such as
// &#x400041;) into the value as bytes that read back as another, shorter
// character, and copying part of that value writes past the copy's end.
bool holdsReadableText (const juce::XmlElement& element)
{
    const auto isReadable = [] (const juce::String& value)
    {
        const auto* bytes = value.toRawUTF8();
        return isReadableText (bytes, static_cast<int> (std::strlen (bytes)));
    };

    if (element.isTextElement())
        return isReadable (element.getText());

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! isReadable (element.getAttributeValue (i)))
            return false;

    for (const auto* child : element.getChildIterator())
        if (! holdsReadableText (*child))
            return false;

    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> SavedStateBlock::readXml (const void* data, size_t size)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    // The text's length is a 32-bit count: no more of a larger block can be XML.
    const auto sizeInBytes = static_cast<int> (juce::jmin (size, static_cast<size_t> (std::numeric_limits<int>::max())));

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;

    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    if (textLength <= 0)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data) + 8;
    const auto numBytes = juce::jmin (sizeInBytes - 8, textLength);

    // JUCE's parser steps over malformed UTF-8 sequences by their lead byte and
    // can run past the end of the text, and its strings miscount characters in
    // a longer form than they need; JUCE writes neither.
    if (! isReadableText (bytes, numBytes))
        return nullptr;

    if (! hasOnlyKnownReferences (bytes, numBytes))
        return nullptr;

    const auto text = juce::String::fromUTF8 (bytes, numBytes);

    if (! text.trimEnd().endsWithChar ('>'))
        return nullptr;

    // A saved state is the XML declaration and one element. JUCE's parser never
    // returns from some markup besides that (a processing instruction followed
    // by text inside an element), so processing instructions, comments, CDATA
    // and document types after the declaration are refused unread.
    const auto trimmed = text.trimStart();
    const auto body = trimmed.startsWith ("<?xml") ? trimmed.fromFirstOccurrenceOf ("?>", false, false) : trimmed;

    if (body.contains ("<?") || body.contains ("<!"))
        return nullptr;

    auto xml = juce::parseXML (text);
    return xml != nullptr && holdsReadableText (*xml) ? std::move (xml) : nullptr;
}

// A number in an attribute of a state read by readXml, or fallback when the
// attribute is missing. Nothing when it is not a finite number, or when JUCE's
// number reader cannot read it safely: the reader collects an exponent in an
// int and overflows on more than nine digits (no saved value has more than
// three).
std::optional<double> SavedStateBlock::readNumber (const juce::XmlElement& element, juce::StringRef name, double fallback)
{
    if (! element.hasAttribute (name))
        return fallback;

    const auto text = element.getStringAttribute (name);
    const auto exponent = text.fromFirstOccurrenceOf ("e", false, true).trimCharactersAtStart ("+-");
    if (exponent.initialSectionContainingOnly ("0123456789").length() > 3)
        return std::nullopt;

    const auto value = text.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

// One attribute per parameter ID, holding the parameter's 0..1 value.
const juce::Identifier SavedStateBlock::settingsTag { "EMBERHOLLOWSETTINGS" };
const juce::Identifier SavedStateBlock::fileTag { "IMPULSEFILE" };
const juce::Identifier SavedStateBlock::comparisonTag { "COMPARISON" };
const juce::Identifier SavedStateBlock::slotTag { "SLOT" };

std::optional<double> SavedStateBlock::Contents::valueOf (juce::StringRef id) const
{
    for (const auto& [parameter, value] : parameters)
        if (parameter == id)
            return value;
    return std::nullopt;
}

std::optional<int> SavedStateBlock::readVersion (const juce::XmlElement& settings)
{
    if (! settings.hasAttribute (versionAttribute))
        return unversioned;

    const auto text = settings.getStringAttribute (versionAttribute);
    if (text.isEmpty() || text.length() > 6 || ! text.containsOnly ("0123456789"))
        return std::nullopt;

    const auto version = text.getIntValue();
    return version >= unversioned ? std::optional<int> (version) : std::nullopt;
}

std::unique_ptr<juce::XmlElement> SavedStateBlock::fileElement (const EmbeddedImpulse& file, bool inUse)
{
    auto element = std::make_unique<juce::XmlElement> (fileTag);
    element->setAttribute ("name", file.name);
    element->setAttribute ("seconds", file.fileSeconds);
    element->setAttribute ("rate", file.rate);
    element->setAttribute ("channels", file.channels);
    element->setAttribute ("samples", file.length);
    element->setAttribute ("peak", file.peak);
    element->setAttribute ("bytes", static_cast<int> (file.flac.getSize()));
    element->setAttribute ("md5", file.flacChecksum());
    element->setAttribute (inUseAttribute, inUse);
    return element;
}

std::optional<EmbeddedImpulse> SavedStateBlock::readFile (const juce::XmlElement& element, const void* flacBytes, size_t size)
{
    const auto seconds = readNumber (element, "seconds", 0.0);
    const auto rate = readNumber (element, "rate", 0.0);
    const auto peak = readNumber (element, "peak", 0.0);

    if (! seconds || ! rate || ! peak)
        return std::nullopt;

    EmbeddedImpulse file;
    file.name = element.getStringAttribute ("name");
    file.fileSeconds = *seconds;
    file.rate = *rate;
    file.channels = element.getIntAttribute ("channels");
    file.length = element.getIntAttribute ("samples");
    file.peak = *peak;

    if (file.name.isEmpty() || file.name.length() > EmbeddedImpulse::longestName || ! file.fieldsFit() || flacBytes == nullptr || size == 0)
        return std::nullopt;

    file.flac = juce::MemoryBlock (flacBytes, size);

    if (file.flacChecksum() != element.getStringAttribute ("md5"))
        return std::nullopt;

    return file;
}

std::optional<SavedStateBlock::Values> SavedStateBlock::readValues (const juce::XmlElement& element, const juce::StringArray& parameterIds,
                                                                   juce::String& unreadable)
{
    Values values;
    for (const auto& id : parameterIds)
    {
        if (! element.hasAttribute (id))
            continue;
        const auto value = readNumber (element, id, 0.0);
        if (! value)
        {
            unreadable = id;
            return std::nullopt;
        }
        values.emplace_back (id, *value);
    }
    return values;
}

// Both sides or none: a comparison with one side, or with a side that does not
// read, is damaged.
std::optional<std::vector<SavedStateBlock::Setting>> SavedStateBlock::readComparison (const juce::XmlElement& settings,
                                                                                     const juce::StringArray& parameterIds, int& shown)
{
    std::vector<Setting> sides;
    const auto* element = settings.getChildByName (comparisonTag);
    if (element == nullptr)
        return sides;

    for (const auto* slot : element->getChildWithTagNameIterator (slotTag))
    {
        juce::String unreadable;
        auto values = readValues (*slot, parameterIds, unreadable);
        if (! values || sides.size() == 2)
            return std::nullopt;
        sides.push_back ({ std::move (*values), slot->getStringAttribute (presetAttribute).substring (0, longestPresetName),
                           slot->getBoolAttribute (presetEditedAttribute) });
    }

    const auto shownText = element->getStringAttribute (shownAttribute);
    if (sides.size() != 2 || (shownText != "A" && shownText != "B"))
        return std::nullopt;

    shown = shownText == "B" ? 1 : 0;
    return sides;
}

void SavedStateBlock::writeComparison (juce::XmlElement& settings, const Contents& contents)
{
    if (contents.comparison.size() != 2)
        return;

    auto* element = settings.createNewChildElement (comparisonTag);
    element->setAttribute (shownAttribute, contents.comparisonShown == 1 ? "B" : "A");

    for (const auto& side : contents.comparison)
    {
        auto* slot = element->createNewChildElement (slotTag);
        for (const auto& [id, value] : side.parameters)
            slot->setAttribute (juce::Identifier (id), value);
        slot->setAttribute (presetAttribute, side.presetName);
        slot->setAttribute (presetEditedAttribute, side.presetEdited);
    }
}

SavedStateBlock::Read SavedStateBlock::read (const void* data, size_t size, const juce::StringArray& parameterIds, Trailing trailing)
{
    const auto settings = readXml (data, size);

    if (settings == nullptr)
        return { std::nullopt, "not a saved state (not its XML, or damaged)", {}, false };

    if (! settings->hasTagName (settingsTag))
        return { std::nullopt, "not this plug-in's settings", {}, true };

    Contents contents;
    const auto version = readVersion (*settings);
    if (! version)
        return { std::nullopt, "its version is not a whole number", {}, false };
    contents.version = *version;

    // A value that is not a number would poison the parameter: such a block is
    // refused whole, like any other unreadable state.
    juce::String unreadable;
    auto values = readValues (*settings, parameterIds, unreadable);
    if (! values)
        return { std::nullopt, unreadable + "=\"" + settings->getStringAttribute (unreadable) + "\" is not a value from 0 to 1", {}, false };
    contents.parameters = std::move (*values);
    contents.presetName = settings->getStringAttribute (presetAttribute).substring (0, longestPresetName);
    contents.presetEdited = settings->getBoolAttribute (presetEditedAttribute);

    auto comparison = readComparison (*settings, parameterIds, contents.comparisonShown);
    if (! comparison)
        return { std::nullopt, "its A/B comparison is damaged", {}, false };
    contents.comparison = std::move (*comparison);

    auto tail = tailOffset (data);
    const auto* element = settings->getChildByName (fileTag);

    if (element != nullptr)
    {
        // The FLAC's length is the element's to say only where more may follow;
        // a plug-in's own block ends with it.
        const auto stated = element->getIntAttribute ("bytes", -1);
        const auto flacSize = trailing == Trailing::kept ? static_cast<size_t> (juce::jmax (0, stated)) : size - juce::jmin (size, tail);

        const auto damaged = "the impulse response it holds, \"" + element->getStringAttribute ("name") + "\", is damaged or cut short";

        if (tail > size || flacSize > size - tail || static_cast<size_t> (stated) != flacSize)
            return { std::nullopt, damaged, {}, false };

        contents.file = readFile (*element, juce::addBytesToPointer (data, tail), flacSize);
        if (! contents.file)
            return { std::nullopt, damaged, {}, false };

        contents.fileInUse = element->getBoolAttribute (inUseAttribute);
        tail += flacSize;
    }

    Read result { std::move (contents), {}, {}, false };
    if (trailing == Trailing::kept && tail < size)
        result.trailer = juce::MemoryBlock (juce::addBytesToPointer (data, tail), size - tail);
    return result;
}

bool SavedStateBlock::holdsSettings (const void* data, size_t size)
{
    const auto xml = readXml (data, size);
    return xml != nullptr && xml->hasTagName (settingsTag);
}

juce::MemoryBlock SavedStateBlock::write (const Contents& contents)
{
    juce::XmlElement settings (settingsTag);
    settings.setAttribute (versionAttribute, contents.version);

    for (const auto& [id, value] : contents.parameters)
        settings.setAttribute (juce::Identifier (id), value);

    if (contents.presetName.isNotEmpty())
    {
        settings.setAttribute (presetAttribute, contents.presetName);
        settings.setAttribute (presetEditedAttribute, contents.presetEdited);
    }
    writeComparison (settings, contents);

    return write (std::move (settings), contents.file ? &*contents.file : nullptr, contents.fileInUse);
}

juce::MemoryBlock SavedStateBlock::write (juce::XmlElement settings, const EmbeddedImpulse* file, bool fileInUse)
{
    if (file != nullptr)
        settings.addChildElement (fileElement (*file, fileInUse).release());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);

    // The samples travel unencoded after the XML, so a 4 s stereo response
    // costs its FLAC's size and no base-64 third on top.
    if (file != nullptr)
        block.append (file->flac.getData(), file->flac.getSize());

    return block;
}

size_t SavedStateBlock::tailOffset (const void* data)
{
    return 8 + static_cast<size_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4))) + 1;
}
