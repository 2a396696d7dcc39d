#include "ProcessorFixture.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

using namespace emberhollow;

namespace
{
// A binary XML block holding `text` byte for byte, valid UTF-8 or not.
juce::MemoryBlock blockWithBytes (const std::string& text, std::optional<juce::uint32> lengthField = {})
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (lengthField.value_or (static_cast<juce::uint32> (text.size()))));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blockWithText (const juce::String& xml, std::optional<juce::uint32> lengthField = {})
{
    return blockWithBytes (xml.toStdString(), lengthField);
}

std::array<float, parameterCount> normalisedValues (juce::AudioProcessor& p)
{
    std::array<float, parameterCount> values {};
    for (int i = 0; i < parameterCount; ++i)
        values[static_cast<size_t> (i)] = p.getParameters()[i]->getValue();
    return values;
}
} // namespace

using StateTest = ProcessorTest;

TEST_F (StateTest, FreshProcessorSavesTheDocumentedBlock)
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    const auto* bytes = static_cast<const unsigned char*> (state.getData());
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, state.getSize() - 9);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), length);
    const juce::String expectedStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <EMBERHOLLOWSETTINGS version=\"3\" length=\"0.494949";
    EXPECT_TRUE (text.startsWith (expectedStart)) << text;
    // The crash is a trigger, not a setting: it is not saved.
    const juce::String values = "mix=\"0.5\" tone=\"0.5\" quality=\"0.5\" type=\"0.0\" dwell=\"0.0\" predelay=\"0.0\" lowcut=\"0.0\"";
    EXPECT_TRUE (text.contains (values + " preset=\"Default\" presetEdited=\"0\"><COMPARISON shown=\"A\"><SLOT ")) << text;
    EXPECT_TRUE (text.endsWith (values + " preset=\"Default\" presetEdited=\"0\"/></COMPARISON></EMBERHOLLOWSETTINGS>")) << text;
    EXPECT_FALSE (text.containsChar ('\n'));
}

TEST_F (StateTest, RoundTripIntoAnotherProcessor)
{
    set (ReverbParameter::length, 0.73f);
    set (ReverbParameter::mix, 0.2f);
    set (ReverbParameter::tone, 0.81f);
    set (ReverbParameter::quality, 3.0f);
    set (ReverbParameter::type, static_cast<float> (impulseResponseCount));

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    auto other = std::make_unique<EmberHollowReverbAudioProcessor>();
    other->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    EXPECT_EQ (normalisedValues (*other), normalisedValues (*processor));
    EXPECT_EQ (parameteraccess::valueOf (*other, ReverbParameter::type), impulseResponseCount);
    EXPECT_EQ (parameteraccess::valueOf (*other, ReverbParameter::quality), 3);
    EXPECT_EQ (parameteraccess::parameterAt (*other, ReverbParameter::type).getValue(), 1.0f);
}

TEST_F (StateTest, RestoringCurrentValuesIntoAPreparedProcessorRebuildsNothing)
{
    prepareAndStart();
    set (ReverbParameter::tone, 0.2f);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto before = status();
    const int layouts = processor->getLayoutRequestCount();

    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    EXPECT_EQ (buildsAfterNextBlock(), 0);
    EXPECT_EQ (status().settings, before.settings);
    EXPECT_EQ (status().lowPassCutoffHz, before.lowPassCutoffHz);
    EXPECT_EQ (processor->getLayoutRequestCount(), layouts + 3); // quality, type, and the restore itself
}

TEST_F (StateTest, RestoringOtherValuesIntoAPreparedProcessorBuildsThem)
{
    prepareAndStart();
    auto other = std::make_unique<EmberHollowReverbAudioProcessor>();
    parameteraccess::setValue (*other, ReverbParameter::type, 9.0f);
    parameteraccess::setValue (*other, ReverbParameter::quality, 1.0f);
    parameteraccess::setValue (*other, ReverbParameter::length, 0.8f);
    juce::MemoryBlock state;
    other->getStateInformation (state);

    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // However many reactions asked, the next block has one stage of them all.
    EXPECT_GE (buildsAfterNextBlock(), 1);
    EXPECT_EQ (status().settings, processor->currentStageSettings());
    EXPECT_EQ (status().settings.type, 9);
    EXPECT_EQ (status().settings.quality, 1);
    EXPECT_FLOAT_EQ (status().settings.length, 0.8f);
}

TEST_F (StateTest, AcceptsTagInAnyCaseAndKeepsMissingAttributes)
{
    set (ReverbParameter::length, 0.3f);
    set (ReverbParameter::type, 7.0f);
    const auto before = normalisedValues (*processor);

    // Attributes the plug-in does not know may hold any character, in two,
    // three and four bytes, and the references JUCE writes.
    const auto state = blockWithBytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <emberHollowSettings mix=\"0.25\" "
                                       "note=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8 &amp;&lt;&gt;&quot;&apos;&#10;&#x1F3B8;\"/>");
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    auto after = normalisedValues (*processor);
    EXPECT_FLOAT_EQ (after[1], 0.25f);
    after[1] = before[1];
    EXPECT_EQ (after, before);
}

TEST_F (StateTest, OtherTagChangesNoParameterButAsksForLayout)
{
    const auto before = normalisedValues (*processor);
    const int layouts = processor->getLayoutRequestCount();

    const auto state = blockWithText ("<OTHERPLUGIN mix=\"0.9\" type=\"1\"/>");
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    EXPECT_EQ (normalisedValues (*processor), before);
    EXPECT_EQ (processor->getLayoutRequestCount(), layouts + 1);
}

TEST_F (StateTest, MalformedBlocksChangeNothing)
{
    set (ReverbParameter::mix, 0.33f);
    const auto before = normalisedValues (*processor);
    const int layouts = processor->getLayoutRequestCount();

    const juce::String goodXml = "<EMBERHOLLOWSETTINGS mix=\"0.9\" type=\"1\"/>";
    auto good = blockWithText (goodXml);

    std::vector<std::pair<const char*, juce::MemoryBlock>> blocks;
    blocks.emplace_back ("empty", juce::MemoryBlock());
    blocks.emplace_back ("eight bytes", juce::MemoryBlock (good.getData(), 8));
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    blocks.emplace_back ("wrong magic", wrongMagic);
    blocks.emplace_back ("length zero", blockWithText (goodXml, 0));
    blocks.emplace_back ("negative length", blockWithText (goodXml, 0x80000010));
    blocks.emplace_back ("truncated in the tag", juce::MemoryBlock (good.getData(), 20));
    blocks.emplace_back ("truncated after an attribute", juce::MemoryBlock (good.getData(), 8 + 31));
    blocks.emplace_back ("not xml", blockWithText ("this is not xml at all"));
    blocks.emplace_back ("unclosed", blockWithText ("<EMBERHOLLOWSETTINGS mix=\"0.9\""));
    blocks.emplace_back ("nan value", blockWithText ("<EMBERHOLLOWSETTINGS mix=\"nan\"/>"));
    blocks.emplace_back ("infinite value", blockWithText ("<EMBERHOLLOWSETTINGS mix=\"1e999\"/>"));
    // JUCE's number reader would overflow an int on this exponent.
    blocks.emplace_back ("exponent of ten digits", blockWithText ("<EMBERHOLLOWSETTINGS mix=\"0.4e5615814999\"/>"));
    blocks.emplace_back ("exponent of ten digits in the file's element",
                         blockWithText ("<EMBERHOLLOWSETTINGS mix=\"0.9\"><IMPULSEFILE name=\"a.wav\" seconds=\"1\" rate=\"8000\" "
                                        "channels=\"1\" samples=\"240\" peak=\"0.1e3447265625\" bytes=\"4\" md5=\"0\"/>"
                                        "</EMBERHOLLOWSETTINGS>"));
    // Lead bytes that promise more bytes than follow them, in a comment: JUCE's
    // XML parser counts them as one character each but steps over four bytes
    // for each, and so runs past the end of the text.
    auto invalidUtf8 = blockWithText ("<!--xxxxxxxxxxxxxxxx-->");
    std::fill_n (static_cast<char*> (invalidUtf8.getData()) + 8 + 4, 16, static_cast<char> (0xff));
    blocks.emplace_back ("invalid UTF-8", invalidUtf8);
    // A character in a longer form than it needs, or beyond U+10FFFF: JUCE's
    // strings count such a character by the bytes it would take written anew,
    // and copying a part of the text writes past the end of the copy.
    for (const char* character : { "\xc0\xab", "\xe0\x80\xab", "\xf0\x80\x80\xab", "\xf4\x90\x80\x80" })
        blocks.emplace_back ("character in a longer form or beyond Unicode",
                             blockWithBytes (std::string ("<?xml version=\"1.0\"?> <EMBERHOLLOWSETTINGS mix=\"0.9\" note=\"")
                                             + character + "\"/>"));
    // The same from a character reference beyond Unicode, which JUCE's parser
    // writes into the value as four bytes that read back as one 'A'.
    for (const char* reference : { "&#x400041;", "&#4194369;" })
        blocks.emplace_back ("character reference beyond Unicode",
                             blockWithText (juce::String ("<?xml version=\"1.0\"?> <EMBERHOLLOWSETTINGS mix=\"0.9e")
                                            + juce::String::repeatedString (reference, 8) + "\"/>"));
    // JUCE's parser takes an unknown name between '&' and ';' for the text it
    // stands for, and parses text that starts with '<' as elements: here a
    // reference cut short at the end of that text, which it reads past.
    blocks.emplace_back ("unknown reference", blockWithText ("<EMBERHOLLOWSETTINGS mix=\"0.9\">&<a>&#x;</EMBERHOLLOWSETTINGS>"));
    blocks.emplace_back ("reference without its ';'", blockWithText ("<EMBERHOLLOWSETTINGS mix=\"0.9&#12\"/>"));
    // JUCE's parser loops for ever on a processing instruction followed by text.
    blocks.emplace_back ("processing instruction in the element",
                         blockWithText ("<EMBERHOLLOWSETTINGS mix=\"0.9\"><?p?>x</EMBERHOLLOWSETTINGS>"));

    for (auto& [what, block] : blocks)
    {
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (normalisedValues (*processor), before) << what;
        EXPECT_EQ (processor->getLayoutRequestCount(), layouts) << what;
    }

    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (normalisedValues (*processor), before);
}

TEST_F (StateTest, HugeLengthFieldParsesOnlyTheBytesPresent)
{
    const auto state = blockWithText ("<EMBERHOLLOWSETTINGS mix=\"0.75\"/>", 0x7fffffff);
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_FLOAT_EQ (parameteraccess::valueOf (*processor, ReverbParameter::mix), 0.75f);
}

TEST_F (StateTest, OutOfRangeValuesAreClampedToTheParameterRange)
{
    const auto state = blockWithText ("<EMBERHOLLOWSETTINGS type=\"7.5\" quality=\"-3\"/>");
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (parameteraccess::valueOf (*processor, ReverbParameter::type), impulseResponseCount);
    EXPECT_EQ (parameteraccess::valueOf (*processor, ReverbParameter::quality), 1);
}

// The version decides what a parameter the state lacks becomes: a state from
// before versions keeps the value the instance has (as it always did); a
// versioned one was saved before that parameter existed and gives it its
// neutral value. A newer version's parameters and attributes this build does
// not know are passed over, and a version that is no whole number is refused.
TEST_F (StateTest, TheVersionDecidesWhatAMissingParameterBecomes)
{
    const auto defaults = normalisedValues (*processor);
    const struct
    {
        const char* name;
        const char* settings;
        bool restored;
        bool missingKeepsCurrent;
    } cases[] = {
        { "before versions", "<EMBERHOLLOWSETTINGS mix=\"0.25\"/>", true, true },
        { "version 2", "<EMBERHOLLOWSETTINGS version=\"2\" mix=\"0.25\"/>", true, false },
        { "a newer version", "<EMBERHOLLOWSETTINGS version=\"7\" mix=\"0.25\" drive=\"0.8\" preset=\"Dark &amp; wide\"/>", true, false },
        { "a version in words", "<EMBERHOLLOWSETTINGS version=\"two\" mix=\"0.25\"/>", false, true },
        { "a version of 0", "<EMBERHOLLOWSETTINGS version=\"0\" mix=\"0.25\"/>", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set (ReverbParameter::length, 0.3f);
        set (ReverbParameter::mix, 0.9f);
        auto before = normalisedValues (*processor);

        const auto state = blockWithText (c.settings);
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        auto after = normalisedValues (*processor);

        EXPECT_FLOAT_EQ (after[1], c.restored ? 0.25f : before[1]);
        EXPECT_FLOAT_EQ (after[0], c.missingKeepsCurrent ? before[0] : defaults[0]);
        after[0] = before[0] = defaults[0];
        after[1] = before[1] = defaults[1];
        EXPECT_EQ (after, c.missingKeepsCurrent ? before : defaults);
    }
}
