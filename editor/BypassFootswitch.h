#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The panel's "BYPASS" footswitch: a control over the footswitch of the
// background picture. It draws only what the picture cannot show: the plunger
// pushed in while held, and a ring while it has the keyboard focus. A click
// (press and release on the switch), or space or return while it has the
// focus, calls onClick. Disabled, it takes no clicks; its tooltip says why.
class BypassFootswitch : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    BypassFootswitch();

    std::function<void()> onClick;

    // Places it on the canvas over the picture's footswitch.
    void placeOnCanvas (int canvasWidth, int canvasHeight);

    // Whether a click can switch the host's bypass.
    void setSwitchable (bool canSwitch);

    bool isPressed() const noexcept { return pressed; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    bool isOnSwitch (juce::Point<float> local) const;
    void setPressed (bool isDown);
    void click();

    juce::AffineTransform pictureToLocal;
    bool pressed = false;
};
