// Renders the editor's background picture: a wood-framed spring-reverb unit on
// a dark grey backdrop. Everything is drawn with juce::Graphics and a fixed
// noise seed, so the same program always produces the same PNG.
//
//   emberhollow-drawbackground OUTPUT.png

#include "CommandLineReader.h"
#include "PngFileWriter.h"
#include "TemporaryOutput.h"
#include "editor/PanelGeometry.h"
#include "editor/PilotLamp.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <iostream>

namespace
{
// Builds one ARGB picture from back to front and hands it to writePngFile. main reads the output
// path, then drawPicture passes a single juce::Graphics through the draw functions; later parts
// paint over earlier ones, so their order matters: backdrop, frame, plate, then what sits on the
// plate or the wood. The wood, the metal and the backdrop's dither take their irregularity from
// hash, partly through valueNoise and fractalNoise. Repeated looks come from shared helpers such
// as bevel, engrave and drawChromePart. Positions come from the rectangles below and from
// panelgeometry.
constexpr const char* toolName = "emberhollow-drawbackground";
using panelgeometry::pictureHeight;
using panelgeometry::pictureWidth;

// Unit geometry in picture pixels.
// The strip above the unit holds the menus; above them the window keeps a strip
// of its own free.
const juce::Rectangle<float> frameOuter { 16.0f, 142.0f, 868.0f, 566.0f };
// The opening in the wood. Against frameOuter it leaves 28 pixels of wood at the sides, 26 at the
// top and 66 at the bottom, where the nameplate has to fit.
const juce::Rectangle<float> frameInner { 44.0f, 168.0f, 812.0f, 474.0f };
// Lies 3 pixels inside frameInner on all four sides; drawPlate leaves that margin showing as a
// dark gap.
const juce::Rectangle<float> plateArea { 47.0f, 171.0f, 806.0f, 468.0f };
const juce::Rectangle<float> springSlot { 70.0f, 196.0f, 236.0f, 74.0f };
// Two rows of three knobs.
const juce::Rectangle<float> controlPanel { 420.0f, 184.0f, 404.0f, 430.0f };
constexpr float grooveY = 130.0f;

//==============================================================================
// Deterministic value noise.
float hash (int x, int y, int seed)
{
    // Unsigned arithmetic wraps on overflow by definition, and a negative coordinate converts to a
    // well-defined value, so the result is the same on each run and machine. Signed multiplication
    // here would be undefined once it overflowed.
    auto h = (uint32_t) x * 374761393u + (uint32_t) y * 668265263u + (uint32_t) seed * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeps 24 bits, as many as a float holds exactly, so the quotient lies in 0 to just under 1
    // and rounding cannot lift it to 1.
    return (float) (h & 0xffffffu) / (float) 0x1000000;
}

// Eases t from 0 to 1 with zero slope at both ends, which hides the creases that straight
// interpolation would leave along lattice lines. For example 0.25 becomes 0.0625 * 2.5 = 0.156,
// while 0.5 stays 0.5.
float smooth (float t) { return t * t * (3.0f - 2.0f * t); }

// Hashes the four lattice points around (x, y) and blends them, first along x and then along y. At
// whole coordinates the result is the lattice point's own hash, so a caller stepping by a whole
// number along one axis gets unrelated values from step to step.
float valueNoise (float x, float y, int seed)
{
    // floor rather than a plain cast, which rounds towards zero: at -0.3 the cell must be -1 with
    // fraction 0.7, or the fraction would turn negative.
    const auto ix = (int) std::floor (x);
    const auto iy = (int) std::floor (y);
    const auto fx = smooth (x - (float) ix);
    const auto fy = smooth (y - (float) iy);
    const auto top = juce::jmap (fx, hash (ix, iy, seed), hash (ix + 1, iy, seed));
    const auto bottom = juce::jmap (fx, hash (ix, iy + 1, seed), hash (ix + 1, iy + 1, seed));
    return juce::jmap (fy, top, bottom);
}

// Sums octaves of valueNoise, each at about twice the frequency and half the weight of the one
// before. Dividing by the summed weights keeps the result in 0 to 1 whatever the count: four
// octaves weigh 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375. octaves must be at least 1, as the division
// would otherwise be 0 by 0.
float fractalNoise (float x, float y, int seed, int octaves)
{
    float sum = 0.0f, amplitude = 0.5f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o)
    {
        // A different seed per octave keeps the layers from repeating one pattern at several
        // scales.
        sum += amplitude * valueNoise (x, y, seed + o * 17);
        norm += amplitude;
        // Slightly more than 2, so the lattice points of successive octaves do not keep falling on
        // each other.
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

// Builds an opaque colour from channels that may stray outside 0 to 1; clamping holds them in the
// range fromFloatRGBA expects.
juce::Colour shade (float r, float g, float b)
{
    return juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, r), juce::jlimit (0.0f, 1.0f, g),
                                        juce::jlimit (0.0f, 1.0f, b), 1.0f);
}

//==============================================================================
// Textures, each as large as the picture.

// Oiled oak with its grain running along x.
juce::Image woodTexture (int seed)
{
    // Left uncleared because the loops below write each pixel; a loop that skipped some would
    // leave undefined content there.
    juce::Image image (juce::Image::ARGB, pictureWidth, pictureHeight, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    const juce::Colour light (0xffd6a466), dark (0xff8f5a2f), late (0xff6a3d1c);

    for (int y = 0; y < pictureHeight; ++y)
    {
        for (int x = 0; x < pictureWidth; ++x)
        {
            const auto fx = (float) x, fy = (float) y;
            // The x scale is about a sixth of the y scale, so the noise varies slowly along the
            // grain and quickly across it.
            const auto warp = fractalNoise (fx * 0.004f, fy * 0.025f, seed, 4);
            // Without the warp a ring repeats about every 9 rows (1 / 0.11). The warp, up to 9
            // rings' worth, bends those straight lines into grain.
            const auto rings = fy * 0.11f + 9.0f * warp;
            const auto ring = rings - std::floor (rings);
            // The sine is 0 at both ends of a ring, so neighbouring rings join without a step, and
            // 1 in the middle. The sixth power narrows the peak to a thin dark line: a quarter of
            // the way in, 0.707 falls to 0.125.
            const auto band = std::pow (std::abs (std::sin (ring * juce::MathConstants<float>::pi)), 6.0f);
            const auto fibre = valueNoise (fx * 0.5f, fy * 3.0f, seed + 5) - 0.5f;
            const auto figure = fractalNoise (fx * 0.02f, fy * 0.08f, seed + 9, 3);

            // With figure in 0 to 1 the mix towards dark runs from 0.35 to 0.9, so the base never
            // reaches either pure colour.
            auto colour = light.interpolatedWith (dark, 0.35f + 0.55f * figure);
            colour = colour.interpolatedWith (late, 0.55f * band);
            colour = colour.brighter (0.12f * fibre);
            pixels.setPixelColour (x, y, colour);
        }
    }
    return image;
}

// Brushed aluminium: long horizontal streaks with a soft sheen.
juce::Image brushedMetalTexture (int seed)
{
    juce::Image image (juce::Image::ARGB, pictureWidth, pictureHeight, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < pictureHeight; ++y)
    {
        // Taken once per row, so a whole line shifts in tone together, as a brush stroke across
        // the full width would.
        const auto rowTone = hash (0, y, seed) - 0.5f;

        for (int x = 0; x < pictureWidth; ++x)
        {
            const auto fx = (float) x, fy = (float) y;
            // y advances by whole lattice steps, so nothing blends between rows and streaks stay
            // one pixel high. Along x the 0.02 scale stretches them over about 50 pixels;
            // fineStreak's 0.15 gives about 7.
            const auto streak = valueNoise (fx * 0.02f, fy * 1.0f, seed + 1) - 0.5f;
            const auto fineStreak = valueNoise (fx * 0.15f, fy * 1.0f, seed + 2) - 0.5f;
            const auto grain = hash (x, y, seed + 3) - 0.5f;
            // Two soft vertical highlights centred on x = 180 and x = 520, the second 0.6 as
            // strong. drawPlate places the texture unshifted, so these are picture coordinates
            // too.
            const auto sheen = std::exp (-std::pow ((fx - 180.0f) / 210.0f, 2.0f))
                               + 0.6f * std::exp (-std::pow ((fx - 520.0f) / 120.0f, 2.0f));

            // The noise terms add up to at most 0.06 either way and the sheen peaks near 1, so v
            // stays between about 0.64 and 0.85 and the clamp in shade does not flatten the
            // texture.
            const auto v = 0.70f + 0.09f * sheen + 0.035f * rowTone + 0.04f * streak + 0.025f * fineStreak + 0.02f * grain;
            pixels.setPixelColour (x, y, shade (v - 0.010f, v, v + 0.012f));
        }
    }
    return image;
}

//==============================================================================
juce::Path quad (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d)
{
    // Joins the corners in the order given, so callers must pass them going round the outline; a
    // crosswise order would give a bow tie.
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    p.lineTo (c);
    p.lineTo (d);
    p.closeSubPath();
    return p;
}

// Paints the part of texture that falls inside area. placement maps texture pixels to picture
// pixels and the clip stays in picture coordinates, so moving the texture does not move the shape.
// The saved state restores the caller's clip on return.
void fillWithImage (juce::Graphics& g, const juce::Path& area, const juce::Image& texture,
                    const juce::AffineTransform& placement = {})
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    g.drawImageTransformed (texture, placement);
}

// A light edge on one side and a dark one on the other, as light from the top left.
void bevel (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness, float lightAlpha,
            float darkAlpha, bool raised)
{
    const auto lightColour = juce::Colours::white.withAlpha (lightAlpha);
    const auto darkColour = juce::Colours::black.withAlpha (darkAlpha);
    // The gradient runs from the top left corner to the bottom right. raised puts the light end
    // first; swapping the two makes the same outline look sunken.
    g.setGradientFill (juce::ColourGradient (raised ? lightColour : darkColour, r.getX(), r.getY(),
                                             raised ? darkColour : lightColour, r.getRight(), r.getBottom(), false));
    // A stroke is centred on its path, so pulling the rectangle in by half the thickness keeps the
    // whole line inside r.
    g.drawRoundedRectangle (r.reduced (thickness * 0.5f), corner, thickness);
}

// Draws the text twice, a light copy one pixel lower and then the ink over it, so that a bright
// lower edge shows as on a letter cut into metal. The ink must come second or the highlight would
// cover it.
void engrave (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, const juce::Font& font,
              juce::Justification justification, juce::Colour ink, float highlightAlpha)
{
    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha (highlightAlpha));
    g.drawText (text, box.translated (0.0f, 1.0f), justification, false);
    g.setColour (ink);
    g.drawText (text, box, justification, false);
}

// Light letters set into a dark ground: the shadow falls below and to the right.
void inlay (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, const juce::Font& font,
            juce::Justification justification, juce::Colour ink, juce::Colour shadow)
{
    g.setFont (font);
    g.setColour (shadow);
    g.drawText (text, box.translated (1.0f, 1.0f), justification, false);
    g.setColour (ink);
    g.drawText (text, box, justification, false);
}

// extraKerning is a fraction of the font height, so 0.12 at height 11 adds about 1.3 pixels after
// each letter.
juce::Font spacedFont (const juce::String& typeface, float height, int style, float extraKerning)
{
    juce::Font font (typeface, height, style);
    font.setExtraKerningFactor (extraKerning);
    return font;
}

//==============================================================================
void drawBackdrop (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3d3e42), 0.0f, 0.0f,
                                             juce::Colour (0xff161618), 0.0f, (float) pictureHeight, false));
    g.fillAll();

    // A soft pool of light behind the unit.
    juce::ColourGradient glow (juce::Colours::white.withAlpha (0.06f), pictureWidth * 0.5f, 330.0f,
                               juce::Colours::transparentWhite, pictureWidth * 0.5f, -120.0f, true);
    // The gradient is radial, with the distance between its two points as radius: 330 + 120 = 450
    // pixels. The outer end is transparent white, not transparent black, so the glow does not turn
    // grey as it fades.
    g.setGradientFill (glow);
    g.fillAll();

    // Fine dither against banding.
    juce::Image dither (juce::Image::ARGB, pictureWidth, pictureHeight, true);
    {
        // The inner block ends the BitmapData's life, and with it the direct pixel access, before
        // the image is drawn.
        juce::Image::BitmapData pixels (dither, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < pictureHeight; ++y)
            for (int x = 0; x < pictureWidth; ++x)
            {
                // Values above 0.5 lighten and the rest darken, more strongly the further they lie
                // from 0.5. At 0.9 the pixel gets white at 0.025 * 0.4 * 2 = 0.02 alpha; the limit
                // is 0.025.
                const auto n = hash (x, y, 77);
                pixels.setPixelColour (x, y, (n > 0.5f ? juce::Colours::white : juce::Colours::black)
                                                 .withAlpha (0.025f * std::abs (n - 0.5f) * 2.0f));
            }
    }
    g.drawImageAt (dither, 0, 0);

    // A groove under the drop-down strip, separating it from the unit.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // A dark line with a faint light one directly below it reads as a cut lit from above, the same
    // trick as in engrave.
    g.fillRect (16.0f, grooveY, frameOuter.getWidth(), 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (16.0f, grooveY + 1.0f, frameOuter.getWidth(), 1.0f);
}

// Lays the shadow, then four mitred pieces of wood, joints, varnish and edges. The shadow and the
// varnish also reach into the opening, so this has to run before drawPlate, which paints that area
// over.
void drawFrame (juce::Graphics& g)
{
    juce::Path outline;
    outline.addRoundedRectangle (frameOuter, 12.0f);

    juce::DropShadow (juce::Colours::black.withAlpha (0.75f), 24, { 0, 12 }).drawForPath (g, outline);

    // Two seeds, so the upright pieces do not repeat the grain of the level ones. Each call
    // computes a full picture of noise, so the images are made once and shared between opposite
    // pieces.
    const auto horizontal = woodTexture (11);
    const auto vertical = woodTexture (23);
    // Rotated a quarter turn the texture spans x -pictureHeight..0, y
    // 0..pictureWidth; shifted to cover each side piece with a different
    // stretch of grain.
    const auto turnUpright = juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi)
                                 .translated (60.0f, -40.0f);

    const auto o = frameOuter;
    const auto i = frameInner;
    const juce::Point<float> oTL (o.getX(), o.getY()), oTR (o.getRight(), o.getY()),
        oBL (o.getX(), o.getBottom()), oBR (o.getRight(), o.getBottom());
    const juce::Point<float> iTL (i.getX(), i.getY()), iTR (i.getRight(), i.getY()),
        iBL (i.getX(), i.getBottom()), iBR (i.getRight(), i.getBottom());

    {
        juce::Graphics::ScopedSaveState state (g);
        // The quads have square outer corners; this clip rounds them to the outline and is dropped
        // at the end of the block.
        g.reduceClipRegion (outline);

        // Each piece is a trapezoid whose slanted ends run from an outer corner to the matching
        // inner one, so neighbours share an edge and the four together fill the ring.
        fillWithImage (g, quad (oTL, oTR, iTR, iTL), horizontal);
        fillWithImage (g, quad (oBL, iBL, iBR, oBR), horizontal);
        // The turn maps (x, y) to (60 - y, x - 40). The left piece, x 16 to 44 and y 142 to 708,
        // therefore reads texture rows 44 to 16 and columns 182 to 748. New frame sizes must keep
        // such ranges inside the texture, or bare patches appear.
        fillWithImage (g, quad (oTL, iTL, iBL, oBL), vertical, turnUpright);
        // The extra shift is 884 - 44 = 840, which carries the left piece's x range of 16 to 44
        // onto 856 to 884.
        fillWithImage (g, quad (oTR, oBR, iBR, iTR), vertical, turnUpright.translated (frameOuter.getRight() - frameInner.getX(), 0.0f));

        // Mitre joints.
        g.setColour (juce::Colour (0x66301a08));
        for (auto [a, b] : { std::pair { oTL, iTL }, { oTR, iTR }, { oBL, iBL }, { oBR, iBR } })
            g.drawLine ({ a, b }, 1.2f);

        // Varnish: a broad gloss on the upper half and a darker base.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), 0.0f, o.getY(),
                                                 juce::Colours::white.withAlpha (0.04f), 0.0f, o.getBottom(), false));
        g.fillPath (outline);
    }

    // Rounded outer edge and the lip around the opening.
    bevel (g, o, 12.0f, 2.5f, 0.35f, 0.5f, true);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (o, 12.0f, 1.0f);
    // Growing the rectangle by 3 and stroking 3 inwards puts the lip wholly on the wood, ending at
    // the opening, so drawPlate's fill does not cover it.
    bevel (g, i.expanded (3.0f), 3.0f, 3.0f, 0.25f, 0.45f, false);
}

juce::Path disc (juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    return p;
}

// How a part's drop shadow looks: opacity, blur radius and shift in pixels. Callers fill it by
// position, as in { 0.6f, 3, { 1, 2 } }, so the order of the fields matters.
struct Shadow
{
    float alpha;
    int radius;
    juce::Point<int> offset;
};

// A raised chrome part: its shadow, its metal finish and, unless outlineAlpha is
// 0, a thin dark outline.
void drawChromePart (juce::Graphics& g, const juce::Path& part, Shadow shadow, const juce::ColourGradient& finish,
                     float outlineAlpha)
{
    // The shadow goes first because it is also painted beneath the part; drawn later it would
    // darken the metal.
    juce::DropShadow (juce::Colours::black.withAlpha (shadow.alpha), shadow.radius, shadow.offset).drawForPath (g, part);
    g.setGradientFill (finish);
    g.fillPath (part);
    if (outlineAlpha > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (outlineAlpha));
        g.strokePath (part, juce::PathStrokeType (0.8f));
    }
}

// slotAngle is in radians and turns clockwise on screen, since y grows downwards.
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float slotAngle)
{
    const auto radius = 7.0f;
    drawChromePart (g, disc (centre, radius), { 0.6f, 3, { 1, 2 } },
                    juce::ColourGradient (juce::Colour (0xfff4f4f4), centre.x - 3.0f, centre.y - 4.0f,
                                          juce::Colour (0xff5c5d60), centre.x + 5.0f, centre.y + 6.0f, true),
                    0.45f);

    // Half the slot as a vector, 5.5 pixels long, so the slot stops 1.5 short of the head's edge
    // at both ends.
    const auto along = juce::Point<float> (std::cos (slotAngle), std::sin (slotAngle)) * (radius - 1.5f);
    g.setColour (juce::Colour (0xff26272a));
    g.drawLine ({ centre - along, centre + along }, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawLine ({ centre - along + juce::Point<float> (0.6f, 1.2f), centre + along + juce::Point<float> (0.6f, 1.2f) }, 0.6f);
}

void drawPlate (juce::Graphics& g)
{
    // Shadowed gap between frame and plate.
    g.setColour (juce::Colour (0xff1a1410));
    // Opaque, so it wipes out the varnish and shadow that drawFrame left in the opening. What
    // stays visible is the 3 pixel gap round the plate.
    g.fillRect (frameInner);

    juce::Path plate;
    plate.addRoundedRectangle (plateArea, 3.0f);
    fillWithImage (g, plate, brushedMetalTexture (31));

    // The frame's lip throws a shadow onto the top and sides of the plate.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plate);
        const auto p = plateArea;
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.35f), 0.0f, p.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, p.getY() + 10.0f, false));
        // The strip is as high as its gradient is long, so the shadow has faded to nothing where
        // it ends. The two side strips, 7 pixels wide, work the same way.
        g.fillRect (p.withHeight (10.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.25f), p.getX(), 0.0f,
                                                 juce::Colours::transparentBlack, p.getX() + 7.0f, 0.0f, false));
        g.fillRect (p.withWidth (7.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.25f), p.getRight(), 0.0f,
                                                 juce::Colours::transparentBlack, p.getRight() - 7.0f, 0.0f, false));
        g.fillRect (p.withLeft (p.getRight() - 7.0f));
    }
    bevel (g, plateArea, 3.0f, 1.2f, 0.7f, 0.35f, true);

    // Engraved panel outline around the knob area.
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.drawRoundedRectangle (controlPanel.translated (0.0f, 1.0f), 8.0f, 1.0f);
    g.setColour (juce::Colour (0xff55575b));
    g.drawRoundedRectangle (controlPanel, 8.0f, 1.0f);

    const auto inset = 15.0f;
    // The left screws' 62 is the plate's left edge plus the inset, 47 + 15, written out; it has to
    // follow if plateArea moves. On the right the screws' edge is at 838 - 7 = 831, clear of
    // controlPanel's at 824.
    drawScrew (g, { 62.0f, plateArea.getY() + inset }, 0.4f);
    drawScrew (g, { plateArea.getRight() - inset, plateArea.getY() + inset }, 2.1f);
    drawScrew (g, { 62.0f, plateArea.getBottom() - inset }, 1.2f);
    drawScrew (g, { plateArea.getRight() - inset, plateArea.getBottom() - inset }, 2.8f);
}

// One coiled spring seen from the front, slightly from above.
void drawSpring (juce::Graphics& g, float x0, float x1, float cy, float radius, float pitch, float wire)
{
    const auto twoPi = juce::MathConstants<float>::twoPi;
    // Fixes the number of coils from the length: 176 pixels at a pitch of 6.5 give 27.08 turns,
    // hence 1299 steps at 48 a turn. Truncating loses no length, because the loop spreads its
    // steps over the exact turns. If x1 is not beyond x0 there are no steps and nothing is drawn.
    const auto turns = (x1 - x0) / pitch;
    const int steps = (int) (turns * 48.0f);

    // Position after t turns: one pitch to the right per turn, with a vertical cosine and a
    // smaller sideways sine that tip the circle towards the viewer. Whole t is the top of a coil,
    // t + 0.5 the bottom.
    auto point = [&] (float t)
    {
        const auto angle = t * twoPi;
        return juce::Point<float> (x0 + pitch * t + 0.45f * radius * std::sin (angle),
                                   cy - radius * std::cos (angle));
    };

    // Back halves of the coils first, then the front halves over them.
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool front = pass == 1;
        for (int s = 0; s < steps; ++s)
        {
            const auto t0 = turns * (float) s / (float) steps;
            const auto t1 = turns * (float) (s + 1) / (float) steps;
            // Judged at the segment's midpoint, as its ends can fall right on the boundary between
            // front and back, where the sine is 0 and rounding would decide. Positive means the
            // first half of a turn, from top to bottom.
            const auto facing = std::sin ((t0 + t1) * 0.5f * twoPi);
            if ((facing > 0.0f) != front)
                continue;

            const juce::Line<float> segment (point (t0), point (t1));
            if (front)
            {
                // 1 at the top of a coil, 0.5 halfway down and 0 at the bottom, so the wire is
                // brightest where light from above strikes it.
                const auto light = juce::jlimit (0.0f, 1.0f, 0.5f + 0.5f * std::cos (t0 * twoPi));
                g.setColour (juce::Colour (0xff8d9096).interpolatedWith (juce::Colour (0xffe9ebee), light));
                g.drawLine (segment, wire);
                g.setColour (juce::Colours::white.withAlpha (0.35f * light));
                g.drawLine (segment.withShortenedStart (0.0f), wire * 0.35f);
            }
            else
            {
                g.setColour (juce::Colour (0xff3e4044));
                g.drawLine (segment, wire * 0.9f);
            }
        }
    }
}

void drawSpringWindow (juce::Graphics& g)
{
    const auto slot = springSlot;
    // Half the height as corner radius gives the slot fully round ends.
    const auto corner = slot.getHeight() * 0.5f;

    juce::Path opening;
    opening.addRoundedRectangle (slot, corner);

    // Cavity: dark, lit a little from the top.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2b2e), 0.0f, slot.getY(),
                                             juce::Colour (0xff08080a), 0.0f, slot.getBottom(), false));
    g.fillPath (opening);

    {
        juce::Graphics::ScopedSaveState state (g);
        // Holds the transducers, springs and wide strokes below inside the slot; the rim, which
        // lies partly outside it, is drawn after the clip has been released.
        g.reduceClipRegion (opening);

        // Back wall with a stamped seam and the transducers at both ends.
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRect (slot.getX(), slot.getCentreY() + 22.0f, slot.getWidth(), 1.0f);
        // The cans cover x 82 to 100 and 276 to 294, so the springs, running from 100 to 276,
        // start and end at their inner faces.
        for (auto x : { slot.getX() + 12.0f, slot.getRight() - 30.0f })
        {
            const juce::Rectangle<float> can (x, slot.getCentreY() - 14.0f, 18.0f, 28.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4c50), can.getX(), can.getY(),
                                                     juce::Colour (0xff141416), can.getRight(), can.getBottom(), false));
            g.fillRoundedRectangle (can, 2.0f);
            g.setColour (juce::Colours::white.withAlpha (0.15f));
            g.drawRoundedRectangle (can, 2.0f, 0.8f);
        }

        // The coils reach from y 213 to 231 here and from 236 to 254 in the second spring, so the
        // two do not touch. A larger radius needs the centres moved apart.
        drawSpring (g, slot.getX() + 30.0f, slot.getRight() - 30.0f, slot.getCentreY() - 11.0f, 9.0f, 6.0f, 1.7f);
        drawSpring (g, slot.getX() + 30.0f, slot.getRight() - 30.0f, slot.getCentreY() + 12.0f, 9.0f, 6.5f, 1.7f);

        // Glass-free window, but the cavity darkens towards the rim.
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        // The clip leaves the inner half of each stroke, 5 and 9 pixels. Where they overlap the
        // darkness adds up to 1 - 0.45 * 0.65, about 0.71, then drops to 0.35, which makes a
        // two-step falloff.
        g.strokePath (opening, juce::PathStrokeType (10.0f));
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.strokePath (opening, juce::PathStrokeType (18.0f));
    }

    // Pressed rim of the plate around the slot.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), 0.0f, slot.getY(),
                                             juce::Colours::white.withAlpha (0.8f), 0.0f, slot.getBottom(), false));
    g.drawRoundedRectangle (slot.expanded (1.0f), corner + 1.0f, 1.6f);

    engrave (g, "SPRING  REVERBERATION", { slot.getX(), slot.getBottom() + 10.0f, slot.getWidth(), 14.0f },
             spacedFont ("DejaVu Sans", 11.0f, juce::Font::bold, 0.12f), juce::Justification::centred,
             juce::Colour (0xff3b3d41), 0.6f);
}

// The labels under the lamp and the footswitch: the size at which they still
// read on the editor's smallest window (four fifths of its canvas).
constexpr float controlLabelHeight = 11.0f;

// The lamp as it is while the unit is off: the editor lights it.
void drawLamp (juce::Graphics& g)
{
    const auto c = panelgeometry::lampCentre;

    // Chrome bezel.
    drawChromePart (g, disc (c, panelgeometry::lampBezelRadius), { 0.55f, 4, { 1, 2 } },
                    juce::ColourGradient (juce::Colour (0xfffafafa), c.x - 6.0f, c.y - 8.0f,
                                          juce::Colour (0xff4a4b4e), c.x + 8.0f, c.y + 10.0f, false),
                    0.0f);

    // Passing false gives the unlit jewel. It comes after the bezel so that it sits on top of the
    // metal.
    PilotLamp::drawJewel (g, false);

    engrave (g, "ON", { c.x - 20.0f, c.y + 15.0f, 40.0f, 14.0f }, spacedFont ("DejaVu Sans", controlLabelHeight, juce::Font::bold, 0.1f),
             juce::Justification::centred, juce::Colour (0xff3b3d41), 0.6f);
}

juce::Path hexagon (juce::Point<float> centre, float radius, float rotation)
{
    juce::Path p;
    for (int k = 0; k < 6; ++k)
    {
        // Corners lie 60 degrees apart starting at rotation, in radians. radius reaches to the
        // corners; the flat sides are nearer, at 0.866 of it, or about 19 pixels for a radius of
        // 22.
        const auto a = rotation + (float) k * juce::MathConstants<float>::twoPi / 6.0f;
        const juce::Point<float> v (centre.x + radius * std::cos (a), centre.y + radius * std::sin (a));
        if (k == 0)
            p.startNewSubPath (v);
        else
            p.lineTo (v);
    }
    p.closeSubPath();
    return p;
}

// The chrome washer under a foot control.
void drawWasher (juce::Graphics& g, juce::Point<float> c, float radius)
{
    drawChromePart (g, disc (c, radius), { 0.5f, 6, { 2, 4 } },
                    juce::ColourGradient (juce::Colour (0xffdcdde0), c.x - 20.0f, c.y - 20.0f,
                                          juce::Colour (0xff6a6c70), c.x + 20.0f, c.y + 22.0f, false),
                    0.4f);
}

// A foot control's label, engraved under it.
void engraveFootLabel (juce::Graphics& g, const juce::String& text, juce::Point<float> c)
{
    // The label starts 34 pixels below the centre whatever the washer's size, so a washer with a
    // larger radius would run into it.
    engrave (g, text, { c.x - 40.0f, c.y + 34.0f, 80.0f, 14.0f }, spacedFont ("DejaVu Sans", controlLabelHeight, juce::Font::bold, 0.12f),
             juce::Justification::centred, juce::Colour (0xff3b3d41), 0.6f);
}

void drawFootSwitch (juce::Graphics& g)
{
    const auto c = panelgeometry::footswitchCentre;

    // Washer, hex nut, then the domed plunger.
    drawWasher (g, c, panelgeometry::footswitchWasherRadius);

    // Parts go on from the largest to the smallest, and each one's shadow falls on the part
    // beneath it.
    drawChromePart (g, hexagon (c, 22.0f, 0.2f), { 0.5f, 4, { 1, 3 } },
                    juce::ColourGradient (juce::Colour (0xfff2f3f5), c.x - 16.0f, c.y - 18.0f,
                                          juce::Colour (0xff55575b), c.x + 14.0f, c.y + 20.0f, false),
                    0.35f);

    drawChromePart (g, disc (c, panelgeometry::footswitchPlungerRadius), { 0.6f, 4, { 1, 3 } },
                    juce::ColourGradient (juce::Colours::white, c.x - 5.0f, c.y - 6.0f,
                                          juce::Colour (0xff3c3d40), c.x + 12.0f, c.y + 12.0f, true),
                    0.5f);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.drawEllipse (c.x - 9.0f, c.y - 9.0f, 18.0f, 18.0f, 0.8f);

    engraveFootLabel (g, "BYPASS", c);
}

// The kick pedal's chrome rim, and the label; the editor draws the rubber pad.
void drawCrashPedal (juce::Graphics& g)
{
    const auto c = panelgeometry::crashPedalCentre;
    drawWasher (g, c, panelgeometry::crashPedalRadius);
    engraveFootLabel (g, "CRASH", c);
}

// The response screen's bezel: a dark glass set into the plate.
void drawScreenBezel (juce::Graphics& g)
{
    const auto r = panelgeometry::responseScreen;
    // The stroke covers the band from 1.4 to 3 pixels outside the glass, so the fill that follows
    // does not touch it. With raised false the dark side is at the top left and the screen looks
    // sunk in.
    bevel (g, r.expanded (3.0f), 6.0f, 1.6f, 0.55f, 0.45f, false);
    g.setColour (juce::Colour (0xff101612));
    g.fillRoundedRectangle (r, 5.0f);
    engrave (g, "RESPONSE", { r.getX(), r.getBottom() + 6.0f, r.getWidth(), 14.0f }, spacedFont ("DejaVu Sans", controlLabelHeight, juce::Font::bold, 0.12f),
             juce::Justification::centred, juce::Colour (0xff3b3d41), 0.6f);
}

// A jack socket set into the wood of one side of the frame.
void drawJackSocket (juce::Graphics& g, juce::Point<float> c)
{
    drawChromePart (g, hexagon (c, 10.0f, 0.0f), { 0.6f, 3, { 1, 2 } },
                    juce::ColourGradient (juce::Colour (0xffefeff1), c.x - 7.0f, c.y - 8.0f,
                                          juce::Colour (0xff505256), c.x + 7.0f, c.y + 9.0f, false),
                    0.4f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6c6e72), c.x, c.y - 6.0f,
                                             juce::Colour (0xffd8d9dc), c.x, c.y + 6.0f, false));
    // A ring of radius 6.5 with a black hole of radius 4 over it. Its gradient is dark at the top
    // and light at the bottom, the reverse of a raised part, so it reads as hollow.
    g.fillEllipse (c.x - 6.5f, c.y - 6.5f, 13.0f, 13.0f);
    g.setColour (juce::Colour (0xff050505));
    g.fillEllipse (c.x - 4.0f, c.y - 4.0f, 8.0f, 8.0f);
}

void drawNameplate (juce::Graphics& g)
{
    // Light ink over a dark shadow: burnt-in dark letters were lost in the
    // wood's grain, which is about as dark as they were.
    const juce::Colour ink (0xfff1e2c4);
    const juce::Colour shadow (0xc0140a03);
    // Both lines are right-aligned to x = 852, just inside the plate's edge. Their boxes run from
    // y 646 to 696, within the bottom wood that spans 642 to 708.
    const auto right = plateArea.getRight() - 1.0f;
    const juce::Rectangle<float> nameBox (right - 316.0f, frameInner.getBottom() + 4.0f, 316.0f, 38.0f);

    inlay (g, "EmberHollow", nameBox, juce::Font ("DejaVu Serif", 30.0f, juce::Font::bold | juce::Font::italic),
           juce::Justification::centredRight, ink, shadow);
    // The separator is outside ASCII, so the text goes through CharPointer_UTF8; juce::String's
    // plain char constructor expects ASCII.
    inlay (g, juce::String (juce::CharPointer_UTF8 ("SPRING REVERB UNIT  \xc2\xb7  QUILLMOOR")), { right - 356.0f, frameInner.getBottom() + 40.0f, 356.0f, 14.0f },
           spacedFont ("DejaVu Sans", 10.5f, juce::Font::bold, 0.14f), juce::Justification::centredRight, ink, shadow);
}

juce::Image drawPicture()
{
    juce::Image picture (juce::Image::ARGB, pictureWidth, pictureHeight, true);
    juce::Graphics g (picture);

    drawBackdrop (g);
    drawFrame (g);
    drawPlate (g);
    drawSpringWindow (g);
    drawLamp (g);
    drawFootSwitch (g);
    drawCrashPedal (g);
    drawScreenBezel (g);
    // Both sockets sit midway across a 28 pixel side piece, at x 30 and 884 - 14 = 870. The nut is
    // 20 pixels wide, which leaves 4 of wood on either side.
    drawJackSocket (g, { 30.0f, frameOuter.getCentreY() });
    drawJackSocket (g, { frameOuter.getRight() - 14.0f, frameOuter.getCentreY() });
    drawNameplate (g);
    return picture;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto usage = "usage: emberhollow-drawbackground OUTPUT.png\n"
                       "\n"
                       "Draws the editor's background picture (" + juce::String (pictureWidth) + " x " + juce::String (pictureHeight)
                     + " pixels), the same on every run.\n"
                       "\n"
                       "  --help        print this text and exit\n"
                       "  --version     print the version and exit\n";
    juce::String path;
    // A status means the run is over, and it becomes the exit code; without one, path holds the
    // argument and work goes on.
    if (const auto status = CommandLineReader::readOnlyFile (argc, argv, toolName, usage, path, "OUTPUT.png", true))
        return *status;

    // getChildFile resolves a relative path against the working directory and takes an absolute
    // one as it is.
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    // Installed before the picture is written, so that a temporary file opened from then on is
    // covered.
    TemporaryOutput::removeTemporariesOnSignals();
    juce::ScopedJuceInitialiser_GUI juce;

    // The picture is an argument, so it is drawn in full before the writing starts.
    if (! writePngFile (output, drawPicture()))
    {
        std::cerr << toolName << ": cannot write " << output.getFullPathName()
                  << (output.isDirectory() ? ": it is a folder; give a file name in it" : "") << "\n";
        return 1;
    }

    std::cout << "wrote " << output.getFullPathName() << "\n";
    return 0;
}
