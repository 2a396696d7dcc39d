#include "EditorFixture.h"
#include "testsupport/ParameterAccess.h"
#include "testsupport/SnapshotFile.h"

#include <cmath>
#include <optional>

namespace
{
juce::Image render (juce::Component& editor, int width, int height)
{
    editor.setSize (width, height);
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

// Renders the editor and keeps the picture in the build tree for people to look
// at. Each file name is written by one test only.
juce::Image snapshot (juce::Component& editor, int width, int height, const juce::String& fileName)
{
    auto image = render (editor, width, height);
    writeSnapshot (image, fileName);
    return image;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Number of pixels in the area that differ from the colour.
int countOther (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near (image.getPixelAt (x, y), colour, 1) ? 0 : 1;
    return count;
}

// Bounding box of the bright (caption) pixels in an area of the dark top strip.
juce::Rectangle<int> brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Rectangle<int> box;
    bool any = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.55f)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                box = any ? box.getUnion (pixel) : pixel;
                any = true;
            }
    return box;
}

// Direction, in degrees clockwise from 3 o'clock, of the pointer's light stripe
// around a centre; empty when no stripe pixel is found.
std::optional<double> stripeAngle (const juce::Image& image, juce::Rectangle<int> area, juce::Point<float> centre)
{
    const juce::Colour stripe (0xfffaebd7);
    double sx = 0.0, sy = 0.0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), stripe, 14))
            {
                sx += x + 0.5 - centre.x;
                sy += y + 0.5 - centre.y;
                ++n;
            }
    if (n < 10)
        return std::nullopt;
    auto degrees = std::atan2 (sy, sx) * 180.0 / juce::MathConstants<double>::pi;
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

bool isDark (juce::Colour c) { return c.getPerceivedBrightness() < 0.2f; }

// Darkest pixel of the 3 x 3 block at a radius and angle from a centre: the
// ticks are only 2 px wide.
bool darkAtAngle (const juce::Image& image, juce::Point<float> centre, double degrees, float radius)
{
    const auto a = degrees * juce::MathConstants<double>::pi / 180.0;
    const auto px = juce::roundToInt (centre.x + radius * std::cos (a));
    const auto py = juce::roundToInt (centre.y + radius * std::sin (a));
    bool dark = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            dark = dark || isDark (image.getPixelAt (px + dx, py + dy));
    return dark;
}

double angularDistance (double a, double b)
{
    const auto d = std::fmod (std::abs (a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}
} // namespace

TEST_F (EditorFixture, CanvasIsCentredBetweenSideBarsInAWideWindow)
{
    const auto canvas = snapshot (*editor, 700, 560, "editor-700x560.png");
    const auto wide = snapshot (*editor, 1400, 560, "editor-1400x560.png");
    const auto bar = editor->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    // The resize corner sits in the right bar, so leave out its bottom rows there.
    EXPECT_EQ (countOther (wide, { 0, 0, 350, 560 }, bar), 0);
    EXPECT_EQ (countOther (wide, { 1050, 0, 350, 530 }, bar), 0);

    // s = 1, dx = 350: the middle of the wide window is the 700 x 560 window,
    // except where that one shows the resize corner.
    int differing = 0;
    for (int y = 0; y < 560; ++y)
        for (int x = 0; x < 700; ++x)
            if (! (x >= 670 && y >= 530) && ! near (wide.getPixelAt (x + 350, y), canvas.getPixelAt (x, y), 4))
                ++differing;
    EXPECT_EQ (differing, 0);
    EXPECT_GT (countOther (canvas, { 0, 0, 700, 560 }, bar), 700 * 560 * 9 / 10) << "the picture covers the canvas";
}

TEST_F (EditorFixture, TallWindowScalesCaptionsByOneAndAHalf)
{
    const auto normal = render (*editor, 700, 560);
    const auto tall = snapshot (*editor, 1050, 1120, "editor-1050x1120.png");
    const auto bar = editor->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    // s = 1.5, canvas 1050 x 840 at dy = 140: bars above and below.
    EXPECT_EQ (countOther (tall, { 0, 0, 1050, 140 }, bar), 0);
    EXPECT_EQ (countOther (tall, { 0, 981, 1000, 139 }, bar), 0);

    // "Reverb Type" is drawn top-left in its box (25, 48, 150, 20), which lands at
    // (37.5, 212) in the tall window, and its letters grow by 1.5.
    const auto atScale1 = brightPixels (normal, { 20, 43, 145, 24 });
    const auto atScale15 = brightPixels (tall, { 30, 204, 218, 36 });
    ASSERT_FALSE (atScale1.isEmpty());
    ASSERT_FALSE (atScale15.isEmpty());

    EXPECT_NEAR (atScale1.getX(), 25, 2);
    EXPECT_NEAR (atScale15.getX(), 37.5, 3);
    EXPECT_NEAR (atScale15.getY(), 212.0 + 1.5 * (atScale1.getY() - 48), 2.5);
    EXPECT_NEAR ((double) atScale15.getWidth() / atScale1.getWidth(), 1.5, 0.1);
    EXPECT_NEAR ((double) atScale15.getHeight() / atScale1.getHeight(), 1.5, 0.2);
}

TEST_F (EditorFixture, KnobPointerSweepsFromSevenOverTwelveToFiveOClockWithElevenTicks)
{
    // The length knob at (330, 310, 100, 100) turns about (380, 360); it is
    // linear over its parameter's range.
    const juce::Rectangle<int> knob (330, 310, 100, 100);
    const juce::Point<float> centre (380.0f, 360.0f);
    const auto& range = parameteraccess::rangedParameterAt (*processor, ReverbParameter::length).getNormalisableRange();

    const struct
    {
        double sliderPos, expectedDegrees;
    } cases[] = { { 0.0, 120.0 }, { 0.5, 270.0 }, { 1.0, 60.0 } };

    for (const auto& c : cases)
    {
        parameteraccess::setValue (*processor, ReverbParameter::length, (float) (range.start + c.sliderPos * (range.end - range.start)));
        editor->timerCallback();
        const auto image = render (*editor, 700, 560);

        const auto angle = stripeAngle (image, knob, centre);
        ASSERT_TRUE (angle.has_value()) << "sliderPos " << c.sliderPos;
        EXPECT_NEAR (*angle, c.expectedDegrees, 4.0) << "sliderPos " << c.sliderPos;

        // Ticks at 120, 150, ... 420 degrees just inside the ring, plain metal
        // between them and at 6 o'clock. The pointer runs through the centre
        // (its broad tail on the far side) and casts a shadow, so the angles it
        // covers are left out.
        const auto clearOfPointer = [&] (double a)
        { return angularDistance (a, c.expectedDegrees) > 60.0 && angularDistance (a, c.expectedDegrees + 180.0) > 60.0; };
        for (int k = 0; k < 11; ++k)
        {
            const auto tick = 120.0 + 30.0 * k;
            if (angularDistance (tick, c.expectedDegrees) > 10.0)
            {
                EXPECT_TRUE (darkAtAngle (image, centre, tick, 35.0f)) << "tick at " << tick;
            }
            const auto gap = tick + 15.0;
            if (k < 10 && clearOfPointer (gap))
            {
                EXPECT_FALSE (darkAtAngle (image, centre, gap, 35.0f)) << "gap at " << gap;
            }
        }
        if (clearOfPointer (90.0))
        {
            EXPECT_FALSE (darkAtAngle (image, centre, 90.0, 35.0f));
        }
    }
}

TEST_F (EditorFixture, FirstPaintConfiguresBothLinks)
{
    juce::Array<juce::HyperlinkButton*> links;
    for (auto* child : editor->getChildren())
        for (auto* grandChild : child->getChildren())
            if (auto* link = dynamic_cast<juce::HyperlinkButton*> (grandChild))
                links.add (link);
    ASSERT_EQ (links.size(), 2);

    for (auto* link : links)
    {
        EXPECT_TRUE (link->getBounds().isEmpty());
        EXPECT_TRUE (link->getButtonText().isEmpty());
    }

    render (*editor, 700, 560);

    const struct
    {
        juce::Rectangle<int> bounds;
        const char* text;
        const char* url;
    } expected[] = {
        { { 535, 48, 140, 20 }, "Visit quillmoor.example", "https://quillmoor.example" },
        { { 535, 68, 140, 20 }, "Pay me a beer", "https://quillmoor.example/donate" },
    };

    for (const auto& e : expected)
    {
        juce::HyperlinkButton* link = nullptr;
        for (auto* candidate : links)
            if (candidate->getButtonText() == e.text)
                link = candidate;
        ASSERT_NE (link, nullptr) << e.text;
        EXPECT_EQ (link->getBounds(), e.bounds) << e.text;
        EXPECT_EQ (link->getURL().toString (false), e.url) << e.text;
        EXPECT_EQ (link->getJustificationType().getFlags(), juce::Justification::topRight) << e.text;
        EXPECT_EQ (link->findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xffe4d6d6)) << e.text;
    }
}

TEST_F (EditorFixture, KnobDrawingIgnoresTheSlidersRotaryAngles)
{
    auto& tone = control<juce::Slider> ("tone");
    const auto before = tone.createComponentSnapshot (tone.getLocalBounds(), true, 1.0f);

    tone.setRotaryParameters (0.0f, 1.0f, true);
    const auto after = tone.createComponentSnapshot (tone.getLocalBounds(), true, 1.0f);

    int differing = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            differing += before.getPixelAt (x, y) == after.getPixelAt (x, y) ? 0 : 1;
    EXPECT_EQ (differing, 0);
    EXPECT_TRUE (stripeAngle (after, tone.getLocalBounds(), { 50.0f, 50.0f }).has_value());
}

namespace
{
// Pixels of an area that differ between two pictures.
int countDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near (a.getPixelAt (x, y), b.getPixelAt (x, y), 8) ? 0 : 1;
    return count;
}
} // namespace

// A hovered or dragged knob shows its value where its title is; the rest of
// the face stays as it was, and the title comes back when the pointer leaves.
TEST_F (EditorFixture, HoveredOrDraggedKnobShowsItsValueInPlaceOfItsTitle)
{
    parameteraccess::setValue (*processor, ReverbParameter::length, 0.6f);
    parameteraccess::setValue (*processor, ReverbParameter::mix, 0.35f);
    parameteraccess::setValue (*processor, ReverbParameter::tone, 0.3f);
    editor->timerCallback();
    const auto plain = render (*editor, 700, 560);

    const juce::Rectangle<int> lengthTitle (330, 410, 100, 20);

    const juce::Point<float> centre (50.0f, 50.0f), outside (150.0f, 50.0f);
    auto& length = control<juce::Slider> ("length");
    length.mouseEnter (mouseEvent (length, centre, centre, {}));
    const auto hovered = snapshot (*editor, 700, 560, "editor-readout-length-hovered.png");

    EXPECT_GT (countDiffering (plain, hovered, lengthTitle), 20) << "the title turns into \"2.4 s\"";
    EXPECT_EQ (countDiffering (plain, hovered, { 0, 0, 700, 560 }), countDiffering (plain, hovered, lengthTitle))
        << "nothing but the title changes";

    length.mouseExit (mouseEvent (length, outside, outside, {}));
    EXPECT_EQ (countDiffering (plain, render (*editor, 700, 560), { 0, 0, 700, 560 }), 0);

    // Dragging shows the readout too, at every scale: here the mix knob at 1.5.
    auto& mix = control<juce::Slider> ("mix");
    const auto plainLarge = render (*editor, 1050, 840);
    mix.mouseDown (mouseEvent (mix, centre, centre, juce::ModifierKeys::leftButtonModifier));
    const auto dragged = snapshot (*editor, 1050, 840, "editor-readout-mix-dragged-1050x840.png");
    mix.mouseUp (mouseEvent (mix, centre, centre, {}));

    const auto mixTitleLarge = juce::Rectangle<int> (807, 615, 150, 30);
    EXPECT_GT (countDiffering (plainLarge, dragged, mixTitleLarge), 20) << "the title turns into \"35 %\"";
    EXPECT_EQ (countDiffering (plainLarge, dragged, { 0, 0, 1050, 840 }), countDiffering (plainLarge, dragged, mixTitleLarge));
    EXPECT_EQ (countDiffering (plainLarge, render (*editor, 1050, 840), { 0, 0, 1050, 840 }), 0);
}

// The web-site link's text fits its box: the hyperlink button's own 14-unit
// font cut "Visit quillmoor.example" to "Visit quillmoor.exam...". The link
// lives on the scaled canvas, so what fits at one scale fits at all; the
// snapshots show it small and large.
TEST_F (EditorFixture, WebsiteLinkShowsTheWholeAddress)
{
    for (const auto& size : { juce::Point<int> (420, 336), juce::Point<int> (700, 560), juce::Point<int> (1400, 1120) })
        snapshot (*editor, size.x, size.y, "editor-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png");

    juce::HyperlinkButton* website = nullptr;
    for (auto* child : editor->getChildren())
        for (auto* grandChild : child->getChildren())
            if (auto* link = dynamic_cast<juce::HyperlinkButton*> (grandChild); link != nullptr && link->getButtonText().startsWith ("Visit"))
                website = link;
    ASSERT_NE (website, nullptr);
    EXPECT_EQ (website->getButtonText(), "Visit quillmoor.example");

    // The width the button asks for to show its whole text, margins included.
    const auto box = website->getBounds();
    website->changeWidthToFitText();
    EXPECT_LE (website->getWidth(), box.getWidth());
    website->setBounds (box);
}

// A value's mark beside a knob sits where the pointer stands at that value:
// the mix knob's skew puts 50 % well past the top, where its "50%" must be.
TEST_F (EditorFixture, KnobMarksSitWhereThePointerStandsAtTheirValues)
{
    const struct
    {
        ReverbParameter parameter;
        float value;
        juce::Point<float> centre;
    } cases[] = {
        { ReverbParameter::length, 0.5f, { 380.0f, 360.0f } },
        { ReverbParameter::mix, 0.5f, { 588.0f, 360.0f } },
    };

    for (const auto& c : cases)
    {
        parameteraccess::setValue (*processor, c.parameter, c.value);
        editor->timerCallback();
        const auto image = render (*editor, 700, 560);
        const auto pointer = stripeAngle (image, juce::Rectangle<int> (100, 100).withCentre (c.centre.toInt()), c.centre);
        ASSERT_TRUE (pointer.has_value());

        // The mark's ink: dark pixels outside the ring, above the end captions
        // and clear of the tone knob's.
        double sx = 0.0, sy = 0.0;
        int n = 0;
        for (int y = (int) c.centre.y - 60; y < (int) c.centre.y - 15; ++y)
            for (int x = (int) c.centre.x - 60; x < (int) c.centre.x + 60; ++x)
            {
                const auto d = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (c.centre);
                if (d > 42.0f && d < 60.0f && isDark (image.getPixelAt (x, y)))
                {
                    sx += x + 0.5 - c.centre.x;
                    sy += y + 0.5 - c.centre.y;
                    ++n;
                }
            }
        ASSERT_GT (n, 10) << declarationOf (c.parameter).id;
        auto mark = std::atan2 (sy, sx) * 180.0 / juce::MathConstants<double>::pi;
        mark = mark < 0.0 ? mark + 360.0 : mark;
        EXPECT_LT (angularDistance (mark, *pointer), 6.0) << declarationOf (c.parameter).id << ": mark at " << mark << ", pointer at " << *pointer;
    }
    snapshot (*editor, 700, 560, "editor-knob-marks.png");
}

// The version line and the nameplate are light on the wood, which is about as
// dark as the ink they had: their letters must stand out from it.
TEST_F (EditorFixture, LinesOnTheWoodStandOutFromIt)
{
    const auto image = render (*editor, 700, 560);
    const struct
    {
        const char* what;
        juce::Rectangle<int> area;
    } lines[] = {
        { "version", { 50, 515, 60, 15 } },
        { "name", { 508, 502, 155, 26 } },
        { "maker", { 478, 528, 185, 10 } },
    };

    for (const auto& line : lines)
    {
        float brightest = 0.0f;
        for (int y = line.area.getY(); y < line.area.getBottom(); ++y)
            for (int x = line.area.getX(); x < line.area.getRight(); ++x)
                brightest = std::max (brightest, image.getPixelAt (x, y).getPerceivedBrightness());
        EXPECT_GT (brightest, 0.8f) << line.what;
    }
}

// The window keeps to the size at which its smallest labels still read; the
// snapshot at that size shows them.
TEST_F (EditorFixture, WindowCannotBeMadeSmallerThanItsLabelsRead)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    juce::Rectangle<int> asked (0, 0, 100, 86);
    constrainer->checkBounds (asked, editor->getBounds(), {}, false, false, true, true);
    EXPECT_EQ (asked.getWidth(), EmberHollowReverbAudioProcessorEditor::smallestWidth);
    EXPECT_EQ (asked.getHeight(), EmberHollowReverbAudioProcessorEditor::smallestHeight);
    EXPECT_GE (asked.getWidth(), 560);
    EXPECT_GE (asked.getHeight(), 448);

    snapshot (*editor, asked.getWidth(), asked.getHeight(), "editor-smallest.png");
}
