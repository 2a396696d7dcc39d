#include "EditorFixture.h"
#include "testsupport/ParameterAccess.h"

#include <functional>
#include <regex>
#include <string>

namespace
{
// What a host hears from one parameter, in order: 'b' a gesture begins,
// 'e' it ends, 'v' a value change.
struct HostTrace : juce::AudioProcessorParameter::Listener
{
    explicit HostTrace (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostTrace() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { events += 'v'; }
    void parameterGestureChanged (int, bool starting) override { events += starting ? 'b' : 'e'; }

    // The trace with each run of value changes shown once.
    std::string collapsed() const { return std::regex_replace (events, std::regex ("v+"), "v"); }

    juce::AudioProcessorParameter& parameter;
    std::string events;
};

const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

void drag (juce::Slider& knob, float pixelsUp)
{
    const juce::Point<float> centre (50.0f, 50.0f);
    knob.mouseDown (mouseEvent (knob, centre, centre, leftButton));
    for (int step = 1; step <= 4; ++step)
        knob.mouseDrag (mouseEvent (knob, centre.translated (0.0f, -pixelsUp * (float) step / 4.0f), centre, leftButton));
    knob.mouseUp (mouseEvent (knob, centre.translated (0.0f, -pixelsUp), centre, {}));
}

void doubleClick (juce::Slider& knob)
{
    const juce::Point<float> centre (50.0f, 50.0f);
    knob.mouseDown (mouseEvent (knob, centre, centre, leftButton));
    knob.mouseUp (mouseEvent (knob, centre, centre, {}));
    knob.mouseDown (mouseEvent (knob, centre, centre, leftButton, 2));
    knob.mouseDoubleClick (mouseEvent (knob, centre, centre, leftButton, 2));
    knob.mouseUp (mouseEvent (knob, centre, centre, {}, 2));
}

void wheelUp (juce::Slider& knob)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    const juce::Point<float> centre (50.0f, 50.0f);
    knob.mouseWheelMove (mouseEvent (knob, centre, centre, {}), wheel);
}
} // namespace

// Hosts record touch and latch automation from the gesture brackets: every
// value the editor writes lies inside one, each user edit is one gesture
// (a double-click's first click is a press without a move), and nothing nests.
TEST_F (EditorFixture, EveryEditorWriteLiesInsideOneChangeGesture)
{
    const struct
    {
        const char* what;
        ReverbParameter parameter;
        float before;
        std::function<void()> edit;
        std::string expectedTrace;
    } cases[] = {
        { "knob drag", ReverbParameter::mix, 0.2f, [this] { drag (control<juce::Slider> ("mix"), 60.0f); }, "bve" },
        { "dwell drag", ReverbParameter::dwell, 0.0f, [this] { drag (control<juce::Slider> ("dwell"), 60.0f); }, "bve" },
        { "double-click reset", ReverbParameter::tone, 0.8f, [this] { doubleClick (control<juce::Slider> ("tone")); }, "bebve" },
        { "mouse wheel", ReverbParameter::length, 0.5f, [this] { wheelUp (control<juce::Slider> ("length")); }, "bve" },
        { "arrow key", ReverbParameter::length, 0.5f, [this] { control<juce::Slider> ("length").keyPressed (juce::KeyPress (juce::KeyPress::upKey)); }, "bve" },
        { "menu pick", ReverbParameter::type, 1.0f,
          [this]
          {
              control<juce::ComboBox> ("type").setSelectedId (21, juce::sendNotificationSync);
              editor->timerCallback();
          },
          "bve" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& parameter = parameteraccess::parameterAt (*processor, c.parameter);
        parameteraccess::setValue (*processor, c.parameter, c.before);
        editor->timerCallback();
        const auto valueBefore = parameter.getValue();

        HostTrace trace (parameter);
        c.edit();

        EXPECT_EQ (trace.collapsed(), c.expectedTrace);
        EXPECT_NE (parameter.getValue(), valueBefore);
    }

    // The double-click went back to the default.
    EXPECT_FLOAT_EQ (parameteraccess::valueOf (*processor, ReverbParameter::tone), 0.5f);
}

// The pedal kicks through "crash": held it stands at "kick", let go at "off",
// the whole press one gesture, so a host records the kick where it fell.
TEST_F (EditorFixture, TheCrashPedalKicksThroughTheCrashParameterInOneGesture)
{
    auto& pedal = control<juce::Component> ("crash");
    auto& crash = parameteraccess::parameterAt (*processor, ReverbParameter::crash);
    HostTrace trace (crash);
    const auto centre = pedal.getLocalBounds().getCentre().toFloat();

    pedal.mouseDown (mouseEvent (pedal, centre, centre, leftButton));
    EXPECT_EQ (trace.events, "bv");
    EXPECT_EQ (crash.getValue(), 1.0f);

    pedal.mouseUp (mouseEvent (pedal, centre, centre, {}));
    EXPECT_EQ (trace.events, "bvve");
    EXPECT_EQ (crash.getValue(), 0.0f);
}

TEST_F (EditorFixture, AnUnchangedPickOrAStillClickSendsNoValue)
{
    HostTrace typeTrace (parameteraccess::parameterAt (*processor, ReverbParameter::type));
    control<juce::ComboBox> ("type").setSelectedId (1, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_EQ (typeTrace.events, "");

    // A press without a move is a touch: a gesture without a value.
    HostTrace mixTrace (parameteraccess::parameterAt (*processor, ReverbParameter::mix));
    auto& mix = control<juce::Slider> ("mix");
    const juce::Point<float> centre (50.0f, 50.0f);
    mix.mouseDown (mouseEvent (mix, centre, centre, leftButton));
    mix.mouseUp (mouseEvent (mix, centre, centre, {}));
    EXPECT_EQ (mixTrace.events, "be");
}
