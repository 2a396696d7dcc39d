#include "EditorFixture.h"
#include "testsupport/ParameterAccess.h"
#include "testsupport/SnapshotFile.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <utility>
#include <vector>

using namespace emberhollow;

// JUCE's own message loop turn (what MessageManager::runDispatchLoopUntil runs,
// which plug-in builds leave out): dispatches one message, or returns false at
// once when none is waiting.
namespace juce
{
// Declared here and defined inside JUCE, so the namespace, name and signature have to match the
// library's or the tests do not link.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Needed after an action whose notification is posted rather than sent at once, such as a key step
// in a combo box. Messages posted by the handlers are run too, because the loop ends at the first
// turn that finds the queue empty.
void dispatchWaitingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

using Items = std::vector<std::pair<juce::String, int>>;

// Lists the top level of the menu as text and id. Groups of responses are submenus and are left
// out, so what they hold never shows up here; a separator comes through as an empty text with id
// 0.
Items rootEntries (juce::ComboBox& box)
{
    Items result;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu == nullptr)
            result.emplace_back (item.text, item.itemID);
    }
    return result;
}

// Decaying noise, as an impulse response is: `frames` per channel.
void writeResponse (const juce::File& file, int channels, double rate, int frames)
{
    // A JUCE file stream opened on an existing file writes at its end, so an old file has to go
    // first.
    file.deleteFile();
    juce::AudioBuffer<float> samples (channels, frames);
    // The fixed seed gives the same samples on every run. The channels are filled one after the
    // other from one generator, so a stereo file has two different sides.
    std::mt19937 noise (19);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    // The time constant is 0.3 s, or a quarter of a short file so that it still fades out. 400
    // frames at 48 kHz give min (14400, 100) = 100 frames, and the last sample is scaled by about
    // e^-4, or 0.02; a 60 s file uses 14400.
    const double decayFrames = std::min (0.3 * rate, frames / 4.0);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < frames; ++n)
            samples.setSample (c, n, 0.5f * uniform (noise) * (float) std::exp (-n / decayFrames));

    juce::WavAudioFormat wav;
    // The writer takes over the stream. Both end with this function, which completes the WAV
    // header and closes the file, so a caller can drop the file as soon as this returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) channels, 24, {}, 0));
    // A fatal assertion leaves this function but not the test that called it.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (samples, 0, frames);
}

// The editor with the temporary files it drops on itself.
class EditorImpulseFileTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // createTempFile only picks an unused name, so the folder still has to be created.
        folder = juce::File::createTempFile ("emberhollow-editor");
        folder.createDirectory();
        good = folder.getChildFile ("plate take 3.wav");
        writeResponse (good, 1, 48000.0, 400);
        notAudio = folder.getChildFile ("notes.txt");
        notAudio.replaceWithText ("not an impulse response\n");
    }

    void TearDown() override
    {
        // The editor and the processor go first, so that neither is left working on a file when
        // the folder is deleted.
        EditorFixture::TearDown();
        folder.deleteRecursively();
    }

    ResponseMenuBox& typeBox() { return control<ResponseMenuBox> ("type"); }
    ImpulseMessageLine& messageLine() { return control<ImpulseMessageLine> ("impulse message"); }

    // A drop on the window, then what the window shows once the file is read.
    void dropAndSettle (const juce::File& file)
    {
        // The drop only starts the load. The wait blocks until the reader is done, and the tick
        // then brings the result into the menu and the message line; without it they would still
        // show the state from the drop.
        editor->filesDropped ({ file.getFullPathName() }, 100, 100);
        processor->waitForImpulseFile();
        editor->timerCallback();
    }

    int typeValue() { return (int) parameteraccess::valueOf (*processor, ReverbParameter::type); }

    juce::File folder, good, notAudio;
};
} // namespace

TEST_F (EditorImpulseFileTest, MenuPutsTheLoadedFileAboveTheBuiltInResponsesWithIdsNoTypeValueTakes)
{
    // Built-in responses use their "type" value as menu id, counted from 1. The three actions take
    // the ids just above the last response, so no value of the parameter can select one of them.
    const int load = impulseResponseCount + 3, file = impulseResponseCount + 1, remove = impulseResponseCount + 2;
    const Items firstPlainItems { { "70's Spring", 1 }, { "Combo30", 2 } };

    // The size is checked first because std::equal reads as many entries from the menu as the
    // expected head has.
    auto startsWith = [&] (const Items& items, const Items& head)
    { return items.size() >= head.size() && std::equal (head.begin(), head.end(), items.begin()); };

    EXPECT_TRUE (startsWith (rootEntries (typeBox()), { { "Load impulse response...", load }, { "", 0 }, firstPlainItems[0], firstPlainItems[1] }));
    EXPECT_EQ (typeBox().getText(), "70's Spring");

    // The file and "Remove file" go between the load action and the separator; the built-in
    // responses keep their order below.
    dropAndSettle (good);
    EXPECT_TRUE (startsWith (rootEntries (typeBox()), { { "Load impulse response...", load }, { "plate take 3.wav", file },
                                                        { "Remove file", remove }, { "", 0 }, firstPlainItems[0], firstPlainItems[1] }));
    EXPECT_EQ (typeBox().getSelectedId(), file);
    EXPECT_EQ (typeBox().getText(), "plate take 3.wav");
    EXPECT_EQ (typeValue(), 1) << "loading a file writes no parameter";

    // The host automates "type": its response plays and shows, the file stays on offer.
    parameteraccess::setNormalised (*processor, ReverbParameter::type, parameteraccess::normalised (ReverbParameter::type, 5.0));
    // The parameter was changed from outside the editor, so the box follows on the tick.
    editor->timerCallback();
    EXPECT_FALSE (processor->getImpulseFileView().fileInUse);
    EXPECT_EQ (typeBox().getSelectedId(), 5);
    EXPECT_TRUE (startsWith (rootEntries (typeBox()), { { "Load impulse response...", load }, { "plate take 3.wav", file } }));
}

TEST_F (EditorImpulseFileTest, PickingTheFileABuiltInResponseOrRemoveFileSwitchesAsChosen)
{
    const int file = impulseResponseCount + 1, remove = impulseResponseCount + 2;
    dropAndSettle (good);
    ASSERT_TRUE (processor->getImpulseFileView().fileInUse);

    // Attached after the drop, so its counts start at zero with the first pick.
    ChangeCounter type (parameteraccess::parameterAt (*processor, ReverbParameter::type));

    struct Pick
    {
        const char* what;
        int id;
        bool fileInUse;
        int typeAfter;
        const char* boxShows;
        // A running total since the counter was attached, not the writes of this row. The only
        // write comes with the pick of 21, so the total stays at 1 in the rows after it.
        int typeWrites;
    };
    // In order, each from where the one before left off.
    const Pick picks[] = {
        { "the built-in response \"type\" already names", 1, false, 1, "70's Spring", 0 },
        { "the file again", file, true, 1, "plate take 3.wav", 0 },
        { "another built-in response", 21, false, 21, "Mode 05 long", 1 },
        { "the file once more", file, true, 21, "plate take 3.wav", 1 },
        { "Remove file", remove, false, 21, "Mode 05 long", 1 },
    };

    for (const auto& pick : picks)
    {
        // The synchronous notification runs the editor's handler before this returns, as a user's
        // pick would. Each row picks an id the box is not showing, since selecting the same id
        // again would notify nobody.
        typeBox().setSelectedId (pick.id, juce::sendNotificationSync);
        editor->timerCallback();

        EXPECT_EQ (processor->getImpulseFileView().fileInUse, pick.fileInUse) << pick.what;
        EXPECT_EQ (typeValue(), pick.typeAfter) << pick.what;
        EXPECT_EQ (typeBox().getText(), pick.boxShows) << pick.what;
        EXPECT_EQ (type.changes, pick.typeWrites) << pick.what;
        // The counter adds one for a gesture's start and one for its end, so one write makes two.
        EXPECT_EQ (type.gestures, 2 * pick.typeWrites) << pick.what << ": each write is one gesture";
    }

    EXPECT_TRUE (processor->getImpulseFileView().fileName.isEmpty());
    // With the file gone the separator directly follows the load action again, at index 1.
    EXPECT_EQ (rootEntries (typeBox())[1], std::make_pair (juce::String(), 0)) << "file items left in the menu";
    EXPECT_EQ (typeBox().indexOfItemId (file), -1);
}

TEST_F (EditorImpulseFileTest, WheelAndArrowKeysStepOverTheMenusActions)
{
    const int file = impulseResponseCount + 1;
    dropAndSettle (good);
    ASSERT_EQ (typeBox().getSelectedId(), file);

    // A step notifies the editor as a pick does; then comes the next tick.
    auto arrow = [this] (int key)
    {
        // The key press changes the selection, but the box posts its notification as a message.
        // The queue has to be emptied before the tick, or the processor would not yet know of the
        // step.
        EXPECT_TRUE (typeBox().keyPressed (juce::KeyPress (key)));
        dispatchWaitingMessages();
        editor->timerCallback();
    };

    // Up from the file would be "Load impulse response...": nothing to step to.
    arrow (juce::KeyPress::upKey);
    EXPECT_EQ (typeBox().getSelectedId(), file);

    // Down steps over "Remove file" to the first built-in response (the first
    // group's first member), and back up onto the file.
    arrow (juce::KeyPress::downKey);
    // Groups are submenus, and the first group stands above the plain items: the step lands on its
    // first member, 17, and not on response 1, the first entry at the top level.
    EXPECT_EQ (typeBox().getSelectedId(), 17);
    EXPECT_EQ (typeValue(), 17);
    EXPECT_FALSE (processor->getImpulseFileView().fileInUse);
    arrow (juce::KeyPress::upKey);
    EXPECT_EQ (typeBox().getSelectedId(), file);
    EXPECT_TRUE (processor->getImpulseFileView().fileInUse);

    // A positive deltaY scrolls up, towards the load action, which a scroll must not trigger.
    const auto wheelUp = juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false };
    typeBox().mouseWheelMove (mouseEvent (typeBox(), { 5.0f, 5.0f }, { 5.0f, 5.0f }, {}), wheelUp);
    EXPECT_EQ (typeBox().getSelectedId(), file);
    EXPECT_EQ (processor->getImpulseFileView().fileName, "plate take 3.wav") << "a scroll removed the file";
}

TEST_F (EditorImpulseFileTest, DroppedFileSaysItLoadsThenWhatBecameOfIt)
{
    struct Drop
    {
        juce::File file;
        bool loads;
        const char* says;
    };
    // The order matters: the refused file comes second, so that there is a loaded one for it to
    // leave in use.
    const Drop drops[] = {
        { good, true, "Loaded plate take 3.wav" },
        { notAudio, false, "cannot read notes.txt: not a WAV, AIFF or FLAC file" },
    };

    for (const auto& drop : drops)
    {
        const auto name = drop.file.getFileName();

        // While it hovers, the window says what a drop would do.
        editor->fileDragEnter ({ drop.file.getFullPathName() }, 100, 100);
        // True for the text file as well: a drag is not turned away by its file type, and the
        // refusal comes from reading the file after the drop.
        EXPECT_TRUE (editor->isInterestedInFileDrag ({ drop.file.getFullPathName() }));
        EXPECT_EQ (messageLine().getText(), "Drop to load " + name);

        dropAndSettle (drop.file);

        EXPECT_TRUE (messageLine().getText().startsWith (drop.says)) << messageLine().getText();
        EXPECT_EQ (messageLine().showsProblem(), ! drop.loads) << name;
        // A refused file leaves the one loaded before in use.
        EXPECT_TRUE (processor->getImpulseFileView().fileInUse) << name;
        EXPECT_EQ (typeBox().getText(), "plate take 3.wav") << name;
    }

    // A drag that leaves without a drop puts the last message back.
    editor->fileDragEnter ({ good.getFullPathName() }, 10, 10);
    editor->fileDragExit ({ good.getFullPathName() });
    EXPECT_TRUE (messageLine().getText().startsWith ("cannot read notes.txt"));
}

TEST_F (EditorImpulseFileTest, LongFileLoadsWhileTheMessageThreadRunsOn)
{
    // The longest file the reader takes: 60 s, stereo, 48 kHz, under a name too
    // long for the message line.
    const juce::String name = "St Aidan's church hall, two omnis at six metres, door open, take 12 (60 s).wav";
    const auto longFile = folder.getChildFile (name);
    writeResponse (longFile, 2, 48000.0, 60 * 48000);

    // The gaps between turns of the message loop while the editor's own timer
    // and a 1 ms probe run on it.
    struct Probe : juce::Timer
    {
        void timerCallback() override
        {
            const auto now = std::chrono::steady_clock::now();
            if (ticks++ > 0)
                longestGap = std::max (longestGap, std::chrono::duration<double, std::milli> (now - last).count());
            last = now;
        }
        std::chrono::steady_clock::time_point last;
        double longestGap = 0.0;
        int ticks = 0;
    } probe;

    editor->startTimer (EmberHollowReverbAudioProcessorEditor::timerIntervalMs);
    probe.startTimer (1);
    const auto dropped = std::chrono::steady_clock::now();
    editor->filesDropped ({ longFile.getFullPathName() }, 200, 200);
    // At once: the window does not wait for the reader.
    EXPECT_EQ (messageLine().getText(), "Loading " + name + "...");

    int ticksWhileLoading = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (processor->getImpulseFileView().loading && std::chrono::steady_clock::now() < giveUp)
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
        ticksWhileLoading = probe.ticks;
    }
    const std::chrono::duration<double, std::milli> loadTime = std::chrono::steady_clock::now() - dropped;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (100); std::chrono::steady_clock::now() < until;)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    probe.stopTimer();
    editor->stopTimer();

    ASSERT_FALSE (processor->getImpulseFileView().loading) << "the file did not load within a minute";
    EXPECT_GT (ticksWhileLoading, 0) << "the message loop did not turn while the file loaded";
    // The default "length" keeps 2 s of it.
    EXPECT_EQ (messageLine().getText(), "Loaded " + name + ": uses the first 2.0 s of 60.0 s");
    EXPECT_TRUE (messageLine().getShownText().endsWith ("(60 s).wav: uses the first 2.0 s of 60.0 s")) << messageLine().getShownText();
    EXPECT_EQ (typeBox().getText(), name);
    editor->setSize (1050, 840);
    writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), "editor-impulse-long-name-1050x840.png");

    // A figure to read, not a pass mark (timings belong in measurements).
    std::cout << "longest message-thread stall while a 60 s stereo 48 kHz file loaded: " << juce::String (probe.longestGap, 1)
              << " ms (a 1 ms timer ticked " << ticksWhileLoading << " times during the " << juce::roundToInt (loadTime.count()) << " ms load; the target is under 50 ms)\n";
    RecordProperty ("longest_stall_ms", juce::String (probe.longestGap, 1).toStdString());
}

TEST (ImpulseMessageLine, LongNamesAreShortenedInTheirMiddleSoTheMessageStaysWhole)
{
    const juce::String longName = "a very long impulse response name recorded in the old church hall with two mics take 12.wav";
    // Built from its code point, which keeps the source plain ASCII.
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    struct Case
    {
        juce::String text;
        juce::String name;
        bool problem, shortened;
    };
    const Case cases[] = {
        { "Loaded plate.wav", "plate.wav", false, false },
        { "Loaded " + longName + ": uses the first 4.0 s of 7.3 s", longName, false, true },
        { longName + " holds samples that are not numbers (NaN or infinite)", longName, true, true },
    };

    ImpulseMessageLine line;
    line.setBounds (EmberHollowReverbAudioProcessorEditor::messageLineBounds());

    for (const auto& c : cases)
    {
        // The names passed along mark which part of the text may be shortened.
        line.show (c.text, c.problem, { c.name });
        const auto& shown = line.getShownText();
        EXPECT_EQ (shown.contains (ellipsis), c.shortened) << shown;

        // Everything around the name stays; the name keeps its start and its extension.
        const auto before = c.text.upToFirstOccurrenceOf (c.name, false, false);
        const auto after = c.text.fromFirstOccurrenceOf (c.name, false, false);
        // Six characters are enough to tell the start of the name: "a very" for the long one,
        // "plate." for the short one, which is shown whole.
        EXPECT_TRUE (shown.startsWith (before + c.name.substring (0, 6))) << shown;
        EXPECT_TRUE (shown.endsWith (after)) << shown;
        // With the text after the name cut off, what is left ends with the name, so this sees its
        // extension even when the middle was replaced.
        EXPECT_TRUE (shown.dropLastCharacters (after.length()).endsWith (".wav")) << shown;

        // Three lines at most in the width the text has beside the warning mark.
        const juce::Font font (12.5f);
        juce::GlyphArrangement glyphs;
        // Lays the text out again, wrapped at the width the line has for it; a problem gives up 17
        // pixels to the mark.
        glyphs.addJustifiedText (font, shown, 0.0f, 0.0f, (float) line.getWidth() - (c.problem ? 17.0f : 0.0f), juce::Justification::left);
        // Three lines of 12.5 plus one pixel for rounding: at most 38.5 pixels high.
        EXPECT_LE (glyphs.getBoundingBox (0, -1, true).getHeight(), 3.0f * font.getHeight() + 1.0f) << shown;
    }
}

TEST_F (EditorImpulseFileTest, MessageLineReadsOnThePlateAndAProblemReadsAsOne)
{
    const auto area = EmberHollowReverbAudioProcessorEditor::messageLineBounds();

    // On the canvas and clear of every control.
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 700, 560).contains (area));
    for (auto* child : messageLine().getParentComponent()->getChildren())
        if (child != &messageLine())
        {
            EXPECT_FALSE (child->getBounds().intersects (area)) << child->getName() << " " << child->getBounds().toString();
        }

    // Pixels of the line that are clearly red rather than grey or black.
    auto redPixels = [&] (const juce::Image& image)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                count += c.getRed() > 120 && c.getRed() > 2 * c.getGreen() && c.getRed() > 2 * c.getBlue() ? 1 : 0;
            }
        return count;
    };
    auto darkPixels = [&] (const juce::Image& image)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getPerceivedBrightness() < 0.3f ? 1 : 0;
        return count;
    };

    editor->setSize (700, 560);
    const auto empty = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    dropAndSettle (good);
    const auto loaded = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    writeSnapshot (loaded, "editor-impulse-loaded.png");

    dropAndSettle (notAudio);
    const auto refused = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    writeSnapshot (refused, "editor-impulse-refused.png");

    EXPECT_GT (darkPixels (loaded), darkPixels (empty) + 100) << "the loaded message is not drawn";
    EXPECT_EQ (redPixels (loaded), 0);
    EXPECT_GT (redPixels (refused), 150) << "the refusal does not read as a problem";

    // The drop highlight, over a wider window: drawn round the canvas, gone after the drop.
    editor->setSize (1400, 560);
    editor->fileDragEnter ({ good.getFullPathName() }, 10, 10);
    writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), "editor-impulse-drag-hover-1400x560.png");
    editor->fileDragExit ({ good.getFullPathName() });
}

// The line says what the reverb plays of the file in use, as "length" sets it:
// all of a file shorter than the setting, the first part of a longer one, and
// the same for the file a reopened project brings (which no load announced).
TEST_F (EditorImpulseFileTest, MessageLineSaysWhatTheReverbUsesOfTheFileAlsoAfterARestore)
{
    const auto shortFile = folder.getChildFile ("half second.wav");
    const auto longFile = folder.getChildFile ("thirty seconds.wav");
    writeResponse (shortFile, 1, 44100.0, 22050);
    writeResponse (longFile, 1, 44100.0, 30 * 44100);

    const struct
    {
        juce::File file;
        float length;
        juce::String says;
    } cases[] = {
        { shortFile, 0.5f, "Loaded half second.wav: uses all 0.50 s" },
        { shortFile, 1.0f, "Loaded half second.wav: uses all 0.50 s" },
        { longFile, 0.5f, "Loaded thirty seconds.wav: uses the first 2.0 s of 30.0 s" },
        { longFile, 1.0f, "Loaded thirty seconds.wav: uses the first 4.0 s of 30.0 s" },
        { longFile, 0.13f, "Loaded thirty seconds.wav: uses the first 0.52 s of 30.0 s" },
    };

    for (const auto& c : cases)
    {
        if (processor->getImpulseFileView().fileName != c.file.getFileName())
            dropAndSettle (c.file);
        parameteraccess::setValue (*processor, ReverbParameter::length, c.length);
        editor->timerCallback();
        EXPECT_EQ (messageLine().getText(), c.says) << c.length;
    }

    // A built-in response in use: the file is only named, nothing is said of its use.
    parameteraccess::setNormalised (*processor, ReverbParameter::type, parameteraccess::normalised (ReverbParameter::type, 5.0));
    editor->timerCallback();
    EXPECT_EQ (messageLine().getText(), "Loaded thirty seconds.wav");
    typeBox().setSelectedId (impulseResponseCount + 1, juce::sendNotificationSync);
    ASSERT_TRUE (processor->getImpulseFileView().fileInUse);

    // The project reopened in a new instance, its window opened after the restore.
    parameteraccess::setValue (*processor, ReverbParameter::length, 0.5f);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    editor.reset();
    processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    editor.reset (dynamic_cast<EmberHollowReverbAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    editor->stopTimer();
    editor->timerCallback();
    EXPECT_EQ (messageLine().getText(), "thirty seconds.wav: uses the first 2.0 s of 30.0 s");
    EXPECT_EQ (typeBox().getText(), "thirty seconds.wav");
}
