/*
 * Checks the wiring between the editor's controls and the processor's parameters, mostly by
 * calling the editor's timerCallback by hand, so no test waits for a real timer. Values travel two
 * ways: a knob writes its parameter during its own notification, a menu pick waits for the next
 * tick, and a host change reaches the controls on a tick. Change counters attached to parameters
 * show that a tick does not echo a value back. Further tests pin the control bounds, the menu
 * contents and order, the knob skews and the drawn response envelope.
 */
#include "EditorFixture.h"
#include "testsupport/ParameterAccess.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace emberhollow;

namespace
{
using Items = std::vector<std::pair<juce::String, int>>;

// Text and id of every entry of a menu, sub-menus shown by their title and id 0.
Items entries (const juce::PopupMenu& menu)
{
    Items result;
    // The iterator stays on this level and does not descend, so a sub-menu's own items need a
    // separate call on the result of subMenu. A separator comes out as empty text with id 0.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        result.emplace_back (item.text, item.subMenu != nullptr ? 0 : item.itemID);
    }
    return result;
}

// The result points into the given menu, which must outlive it. It is null both when no entry has
// the title and when the entry found is a plain item.
const juce::PopupMenu* subMenu (const juce::PopupMenu& menu, const juce::String& title)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == title)
            return it.getItem().subMenu.get();
    return nullptr;
}
} // namespace

TEST_F (EditorFixture, ControlsFollowTheParameterListWithTheirCanvasBounds)
{
    // The player's controls in the upper row of knobs, the response's below;
    // the menus under the strip kept free across the top.
    const std::vector<std::pair<juce::String, juce::Rectangle<int>>> layout {
        { "dwell", { 330, 160, 100, 100 } },  { "predelay", { 434, 160, 100, 100 } }, { "lowcut", { 538, 160, 100, 100 } },
        { "length", { 330, 310, 100, 100 } }, { "tone", { 434, 310, 100, 100 } },     { "mix", { 538, 310, 100, 100 } },
        { "quality", { 177, 68, 70, 20 } },   { "type", { 25, 68, 142, 20 } },
        { "crash", { 227, 366, 46, 46 } },    { "response screen", { 54, 236, 248, 111 } },
    };

    for (const auto& [name, bounds] : layout)
    {
        auto* found = findNamed (*editor, name);
        // Must be an ASSERT, since the next line dereferences the pointer.
        ASSERT_NE (found, nullptr) << name;
        EXPECT_EQ (found->getBounds(), bounds) << name;
        const bool isKnob = dynamic_cast<juce::Slider*> (found) != nullptr;
        // Compares both ways: a name in this list must be a slider, and one outside it must not
        // be.
        EXPECT_EQ (isKnob, juce::StringArray ({ "dwell", "predelay", "lowcut", "length", "tone", "mix" }).contains (name)) << name;
        EXPECT_GE (bounds.getY(), EmberHollowReverbAudioProcessorEditor::topStripHeight) << name;
    }

    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 560);
    EXPECT_TRUE (editor->isResizable());

    auto& mix = control<juce::Slider> ("mix");
    // With a range of 0 to 1 and a skew of 0.6, half the travel gives 0.5^(1/0.6), about 0.315.
    // The linear length knob below gives the plain midpoint of 0.01 and 1, 0.505.
    EXPECT_NEAR (mix.proportionOfLengthToValue (0.5), std::pow (0.5, 1.0 / 0.6), 1.0e-6);
    auto& length = control<juce::Slider> ("length");
    EXPECT_NEAR (length.proportionOfLengthToValue (0.5), (0.01 + 1.0) / 2.0, 1.0e-6);
}

// Each group reads in natural order (numbers as numbers, "Mode 05" before
// "Mode 05 long"), while every item keeps its "type" value as its id.
TEST_F (EditorFixture, TypeMenuGroupsTheNamesIntoTwoSubMenusThenPlainItemsEachInNaturalOrder)
{
    auto& box = control<juce::ComboBox> ("type");
    const auto& root = *box.getRootMenu();

    // The file's items come first (EditorImpulseFileTests); without a file only
    // "Load impulse response...", whose id lies above every "type" value.
    const Items expectedRoot {
        { "Load impulse response...", impulseResponseCount + 3 }, { "", 0 },
        { "Yolande YE701 Space Echo", 0 }, { "Master MME-II", 0 },
        { "70's Spring", 1 }, { "Combo30", 2 }, { "ComboModern", 3 }, { "ComboVintage", 4 }, { "DarkAmp", 5 },
        { "Dubb classic 1", 6 }, { "Dubb classic 2", 9 }, { "Dubb king 1", 7 }, { "Dubb king 2", 8 },
        { "Fox 3180", 10 }, { "MetalAmp", 16 }, { "Monovoice EC100", 36 }, { "Panzer2a", 35 },
        { "Vintage Spring type 1", 37 }, { "Vintage Spring type 2", 38 },
    };
    // Vector equality also fixes the order. Ids cannot stand in for it: "Dubb classic 2" has id 9
    // yet comes before "Dubb king 1" with id 7.
    EXPECT_EQ (entries (root), expectedRoot);

    const auto* spaceEcho = subMenu (root, "Yolande YE701 Space Echo");
    ASSERT_NE (spaceEcho, nullptr);
    // Here too names decide and not ids: "Mode 05" is 22 and precedes "Mode 05 long", which is 21.
    const Items expectedSpaceEcho {
        { "Mode 01", 17 }, { "Mode 02", 18 }, { "Mode 03", 19 }, { "Mode 04", 20 }, { "Mode 05", 22 },
        { "Mode 05 long", 21 }, { "Mode 06", 24 }, { "Mode 06 long", 23 }, { "Mode 07", 25 }, { "Mode 08", 27 },
        { "Mode 08 long", 26 }, { "Mode 09", 29 }, { "Mode 09 long", 28 }, { "Mode 10", 31 }, { "Mode 10 long", 30 },
        { "Mode 11", 33 }, { "Mode 11 long", 32 }, { "Mode Reverb only", 34 },
    };
    EXPECT_EQ (entries (*spaceEcho), expectedSpaceEcho);

    const auto* master = subMenu (root, "Master MME-II");
    ASSERT_NE (master, nullptr);
    // Sorting character by character would put 100 ahead of 25; as numbers, id 12 goes last.
    const Items expectedMaster {
        { "MME-II (Brilliance 0)", 11 }, { "MME-II (Brilliance 25)", 13 }, { "MME-II (Brilliance 50)", 14 },
        { "MME-II (Brilliance 75)", 15 }, { "MME-II (Brilliance 100)", 12 },
    };
    EXPECT_EQ (entries (*master), expectedMaster);

    const Items expectedQuality { { "Low", 1 }, { "Mid", 2 }, { "High", 3 } };
    EXPECT_EQ (entries (*control<juce::ComboBox> ("quality").getRootMenu()), expectedQuality);
}

TEST_F (EditorFixture, PickedMenuItemReachesTheParameterOnTheNextTick)
{
    auto& box = control<juce::ComboBox> ("type");
    // Attached before the pick, so that the count covers a write made too early as well.
    ChangeCounter typeChanges (parameteraccess::parameterAt (*processor, ReverbParameter::type));

    // The menu's pick selects the id and notifies the listener; no write yet.
    box.setSelectedId (21, juce::sendNotificationSync);
    EXPECT_EQ (parameteraccess::valueOf (*processor, ReverbParameter::type), 1);
    EXPECT_EQ (typeChanges.changes, 0);

    editor->timerCallback();
    EXPECT_EQ (parameteraccess::valueOf (*processor, ReverbParameter::type), 21);
    // Id 21 sits inside a sub-menu, so the box has to find its text below the root level.
    EXPECT_EQ (box.getText(), "Mode 05 long");
    EXPECT_EQ (typeChanges.changes, 1);

    // Re-picking the selected item writes nothing.
    box.setSelectedId (21, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_EQ (typeChanges.changes, 1);
}

TEST_F (EditorFixture, HostChangesReachTheControlsWithoutWritingBack)
{
    auto& tone = control<juce::Slider> ("tone");
    auto& quality = control<juce::ComboBox> ("quality");
    // Lets the editor settle before the counters are attached, so that they see only what follows.
    editor->timerCallback();

    ChangeCounter toneChanges (parameteraccess::parameterAt (*processor, ReverbParameter::tone));
    ChangeCounter qualityChanges (parameteraccess::parameterAt (*processor, ReverbParameter::quality));

    parameteraccess::setNormalised (*processor, ReverbParameter::tone, 0.8f);
    parameteraccess::setNormalised (*processor, ReverbParameter::quality, 1.0f);
    // The host's own write accounts for this one change; the same count after the ticks proves
    // that nothing was written back.
    ASSERT_EQ (toneChanges.changes, 1);
    ASSERT_EQ (qualityChanges.changes, 1);
    EXPECT_NE (tone.getValue(), 0.8);

    editor->timerCallback();
    EXPECT_NEAR (tone.getValue(), 0.8, 1.0e-6);
    EXPECT_EQ (quality.getSelectedId(), 3);
    EXPECT_EQ (quality.getText(), "High");

    // A second tick would expose a write left pending by the control updates of the first.
    editor->timerCallback();
    EXPECT_EQ (toneChanges.changes, 1);
    EXPECT_EQ (qualityChanges.changes, 1);
    EXPECT_FLOAT_EQ (parameteraccess::valueOf (*processor, ReverbParameter::tone), 0.8f);
    EXPECT_EQ (parameteraccess::valueOf (*processor, ReverbParameter::quality), 3);
}

TEST_F (EditorFixture, KnobWritesItsParameterAtOnce)
{
    auto& mix = control<juce::Slider> ("mix");
    ChangeCounter mixChanges (parameteraccess::parameterAt (*processor, ReverbParameter::mix));

    // The synchronous notification runs the listener before setValue returns, so the parameter can
    // be checked without a tick.
    mix.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (parameteraccess::valueOf (*processor, ReverbParameter::mix), 0.25f);
    EXPECT_EQ (mixChanges.changes, 1);

    // The tick copies the value back silently: no second write.
    editor->timerCallback();
    EXPECT_EQ (mixChanges.changes, 1);
}

// The screen draws the response in use from the first paint, and follows what
// shapes it once the change has rested: pre-delay shifts the envelope later,
// low cut takes the low band down, length shortens it.
TEST_F (EditorFixture, TheResponseScreenFollowsPreDelayLowCutAndLength)
{
    const auto first = editor->shownResponse();
    ASSERT_FALSE (first.wholeDb.empty());
    EXPECT_NEAR (*std::max_element (first.wholeDb.begin(), first.wholeDb.end()), 0.0f, 1.0e-3f);

    const auto settle = [this]
    {
        // A single tick is not enough, because the envelope is renewed only after the change has
        // rested.
        for (int tick = 0; tick < 4; ++tick)
            editor->timerCallback();
        return editor->shownResponse();
    };
    const auto lowEnergy = [] (const ResponseEnvelope& e)
    {
        double sum = 0.0;
        // Turns decibels back into power before summing: 0 dB adds 1, -10 dB adds 0.1.
        for (const auto db : e.lowDb)
            sum += std::pow (10.0, db / 10.0);
        return sum;
    };

    parameteraccess::setValue (*processor, ReverbParameter::predelay, 200.0f);
    const auto delayed = settle();
    EXPECT_NEAR (delayed.seconds - first.seconds, 0.2, 0.01);
    // Uses 0.19 s of the 0.2 s pre-delay, leaving 10 ms of margin for the step where the sound
    // starts. For an envelope 3.8 s long, that is the first 5 % of the points.
    const auto silentSteps = static_cast<size_t> (0.19 / delayed.seconds * ResponseEnvelope::points);
    EXPECT_TRUE (std::all_of (delayed.wholeDb.begin(), delayed.wholeDb.begin() + static_cast<long> (silentSteps),
                              [] (float db) { return db == ResponseEnvelope::floorDb; }));

    parameteraccess::setValue (*processor, ReverbParameter::lowcut, 1.0f);
    // Compared with the delayed envelope, since the pre-delay is still set. A factor of 0.3 is a
    // drop of about 5.2 dB.
    EXPECT_LT (lowEnergy (settle()), 0.3 * lowEnergy (delayed)) << "a cut at 1 kHz takes the low band down";

    parameteraccess::setValue (*processor, ReverbParameter::length, 0.1f);
    EXPECT_LT (settle().seconds, delayed.seconds - 1.0);
}

TEST_F (EditorFixture, ProcessorLayoutRequestIsServedByTheNextTick)
{
    auto& tone = control<juce::Slider> ("tone");
    // Bounds no layout would give, so that a return to the proper place proves a layout ran.
    tone.setBounds (0, 0, 10, 10);

    parameteraccess::setNormalised (*processor, ReverbParameter::type, parameteraccess::normalised (ReverbParameter::type, 5.0f));

    editor->timerCallback();
    EXPECT_EQ (tone.getBounds(), juce::Rectangle<int> (434, 310, 100, 100));

    // Served once: the next tick has nothing to lay out.
    tone.setBounds (0, 0, 10, 10);
    editor->timerCallback();
    EXPECT_EQ (tone.getBounds(), juce::Rectangle<int> (0, 0, 10, 10));
}

TEST_F (EditorFixture, KnobsTakeTheirSkewFromTheParameterTable)
{
    // The mix knob gives the low end more of its travel; the others are linear.
    for (const auto parameter : { ReverbParameter::length, ReverbParameter::mix, ReverbParameter::tone })
    {
        const auto& declaration = declarationOf (parameter);
        EXPECT_DOUBLE_EQ (control<juce::Slider> (declaration.id).getSkewFactor(), declaration.knobSkew) << declaration.id;
    }
    // Guards the loop above, which would also pass if the table made the mix knob linear.
    EXPECT_LT (declarationOf (ReverbParameter::mix).knobSkew, 1.0);
}
