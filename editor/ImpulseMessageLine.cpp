/*
 * Lays out and draws a short message in at most maxLines lines, shortening the file names in it
 * when it is too long. show() and resized() both run fitText(), which tries candidates through
 * fits() and leaves the result in `shown`; paint() draws that. Measuring and drawing share
 * arrange(), so a text that was found to fit is drawn with the same line breaks.
 */
#include "editor/ImpulseMessageLine.h"

#include <set>

namespace
{
// The captions' ink on the metal, and a deep red that reads as a fault on it.
const juce::Colour messageInk { 0xff1e1e1e };
const juce::Colour problemInk { 0xffa8170e };
constexpr float markDiameter = 12.0f;
constexpr float markGap = 5.0f;

const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

int lineCount (juce::GlyphArrangement glyphs)
{
    // Glyphs of one line share a baseline, so the distinct baselines are the lines.
    std::set<float> baselines;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        baselines.insert (glyphs.getGlyph (i).getBaselineY());
    return (int) baselines.size();
}

// The name with its middle replaced by an ellipsis, `keep` characters left,
// the end (and so the extension) favoured.
juce::String shortened (const juce::String& name, int keep)
{
    // An odd count gives the extra character to the end: "my long room.wav" with keep 9 becomes
    // "my l", the ellipsis, then "m.wav".
    const int head = keep / 2;
    return name.substring (0, head) + ellipsis + name.substring (name.length() - (keep - head));
}
} // namespace

ImpulseMessageLine::ImpulseMessageLine()
{
    setInterceptsMouseClicks (false, false);
}

void ImpulseMessageLine::show (const juce::String& newText, bool isProblem, const juce::StringArray& names)
{
    if (newText == text && isProblem == problem && names == namesInText)
        return;

    text = newText;
    // Set before fitText(): a problem's mark takes 17 units from the text's width, which can
    // change the line breaks.
    problem = isProblem;
    namesInText = names;
    fitText();
    repaint();
}

void ImpulseMessageLine::resized()
{
    fitText();
}

juce::Font ImpulseMessageLine::font() { return juce::Font (12.5f); }

juce::Rectangle<float> ImpulseMessageLine::textArea() const
{
    auto area = getLocalBounds().toFloat();
    if (problem)
        area.removeFromLeft (markDiameter + markGap);
    return area;
}

juce::GlyphArrangement ImpulseMessageLine::arrange (const juce::String& candidate) const
{
    const auto area = textArea();
    juce::GlyphArrangement glyphs;
    // The y given here is the first baseline, hence the ascent added to the top.
    glyphs.addJustifiedText (font(), candidate, area.getX(), area.getY() + font().getAscent(), area.getWidth(),
                             juce::Justification::left);
    return glyphs;
}

bool ImpulseMessageLine::fits (const juce::String& candidate) const
{
    return lineCount (arrange (candidate)) <= maxLines;
}

void ImpulseMessageLine::fitText()
{
    shown = text;
    // Without a width nothing can be measured; resized() fits the text once there is one.
    if (getWidth() <= 0 || fits (text))
        return;

    // Longest names first: they are the likeliest to be what overflows.
    auto names = namesInText;
    names.removeEmptyStrings();
    names.removeDuplicates (false);
    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b) { return a.length() > b.length(); });

    for (const auto& name : names)
    {
        // Shortening a longer name may already have broken up this one.
        if (! shown.contains (name))
            continue;

        // Each try starts from the text with the whole name in it, since `shown` no longer holds
        // it after the first.
        const auto before = shown;
        // Drops one character at a time down to four. Names of four characters or fewer stay
        // whole, and a name that ends at four stays so while the next is shortened.
        for (int keep = name.length() - 1; keep >= 4; --keep)
        {
            shown = before.replace (name, shortened (name, keep));
            if (fits (shown))
                return;
        }
    }
    // Still too long: paint() cuts the last line short.
}

void ImpulseMessageLine::drawWarningMark (juce::Graphics& g) const
{
    const juce::Rectangle<float> disc (0.0f, (font().getHeight() - markDiameter) * 0.5f, markDiameter, markDiameter);
    g.setColour (problemInk);
    g.fillEllipse (disc);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("!", disc, juce::Justification::centred, false);
}

void ImpulseMessageLine::paint (juce::Graphics& g)
{
    if (shown.isEmpty())
        return;

    if (problem)
        drawWarningMark (g);

    g.setColour (problem ? problemInk : messageInk);
    g.setFont (font());

    if (fits (shown))
        arrange (shown).draw (g);
    else
        g.drawFittedText (shown, textArea().toNearestInt(), juce::Justification::topLeft, maxLines, 1.0f);
}
