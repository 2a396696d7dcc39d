#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The panel's "CRASH" kick pedal, over the chrome rim of the background
// picture: it draws the rubber pad, pushed down while held. Pressing it calls
// onPress and letting go onRelease, so the kick is one gesture a host can
// record; space or return press it until the next call of releaseIfKeyed().
class CrashPedal : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    CrashPedal();

    std::function<void()> onPress, onRelease;

    void placeOnCanvas (int canvasWidth, int canvasHeight);
    bool isPressed() const noexcept { return pressed; }

    // Lets go of a press made by a key (the editor's timer calls it).
    void releaseIfKeyed();

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void setPressed (bool isDown);

    juce::AffineTransform pictureToLocal;
    bool pressed = false, keyed = false;
};
