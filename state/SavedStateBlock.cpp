#include "plugin/SavedStateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <string_view>

namespace SavedStateBlock
{
namespace
{
const juce::Identifier inUseAttribute { "inUse" };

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

std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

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

std::optional<double> readNumber (const juce::XmlElement& element, juce::StringRef name, double fallback)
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

bool isFileInUse (const juce::XmlElement& fileElement)
{
    return fileElement.getBoolAttribute (inUseAttribute);
}

juce::MemoryBlock write (juce::XmlElement settings, const EmbeddedImpulse* file, bool fileInUse)
{
    if (file != nullptr)
    {
        auto element = file->toXml();
        element->setAttribute (inUseAttribute, fileInUse);
        settings.addChildElement (element.release());
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);

    // The samples travel unencoded after the XML, so a 4 s stereo response
    // costs its FLAC's size and no base-64 third on top.
    if (file != nullptr)
        block.append (file->flac.getData(), file->flac.getSize());

    return block;
}

size_t tailOffset (const void* data)
{
    return 8 + static_cast<size_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4))) + 1;
}
} // namespace SavedStateBlock
