/*
 * Creates the plug-in's parameters from their declarations, hands them to the processor and keeps
 * references to them. The constructor adds them one after another through addFloat() or
 * addStepped(), and each must land at the index its enumerator has. Afterwards controls() converts
 * three of them to what the reverb chain takes, and the two lookups lead from an enumerator to its
 * parameter object.
 */
#include "plugin/ReverbParameters.h"

#include "plugin/SteppedIntParameter.h"
#include "plugin/TextedParameter.h"

using namespace emberhollow;

namespace
{
juce::ParameterID parameterIdOf (ReverbParameter parameter)
{
    return { declarationOf (parameter).id, parameterVersionHint };
}

juce::NormalisableRange<float> rangeOf (const ParameterDeclaration& declaration)
{
    return { static_cast<float> (declaration.minimum), static_cast<float> (declaration.maximum), static_cast<float> (declaration.step) };
}

// Adds the parameter to the processor, which owns it from then on.
template <typename Parameter>
Parameter& add (juce::AudioProcessor& processor, std::unique_ptr<Parameter> parameter)
{
    // Taken before release() empties the pointer; the object itself does not move, so the
    // reference holds for as long as the processor keeps the parameter.
    auto& added = *parameter;
    processor.addParameter (parameter.release());
    return added;
}

juce::AudioParameterFloat& addFloat (juce::AudioProcessor& processor, ReverbParameter parameter)
{
    const auto& declaration = declarationOf (parameter);
    // The count before adding is the index the new parameter will get: mix, added second, must
    // find exactly one. Debug builds stop here if member order and enumerator order drift apart.
    jassert (processor.getParameters().size() == indexOf (parameter) && ! declaration.stepped);

    return add (processor, std::make_unique<TextedParameter<juce::AudioParameterFloat>> (parameter, parameterIdOf (parameter), declaration.name,
                                                                                         rangeOf (declaration),
                                                                                         static_cast<float> (declaration.defaultValue)));
}

juce::AudioParameterInt& addStepped (juce::AudioProcessor& processor, ReverbParameter parameter)
{
    const auto& declaration = declarationOf (parameter);
    jassert (processor.getParameters().size() == indexOf (parameter) && declaration.stepped);

    // Hosts step through the qualities and responses instead of sliding over them.
    return add (processor, std::make_unique<SteppedIntParameter> (parameter, parameterIdOf (parameter), declaration.name, static_cast<int> (declaration.minimum),
                                                                  static_cast<int> (declaration.maximum), static_cast<int> (declaration.defaultValue)));
}
} // namespace

// The members are initialised in the order they are declared, which is the
// table's order.
ReverbParameters::ReverbParameters (juce::AudioProcessor& processor)
    : length (addFloat (processor, ReverbParameter::length)),
      mix (addFloat (processor, ReverbParameter::mix)),
      tone (addFloat (processor, ReverbParameter::tone)),
      quality (addStepped (processor, ReverbParameter::quality)),
      type (addStepped (processor, ReverbParameter::type)),
      dwell (addFloat (processor, ReverbParameter::dwell)),
      predelay (addFloat (processor, ReverbParameter::predelay)),
      lowcut (addFloat (processor, ReverbParameter::lowcut)),
      crash (addStepped (processor, ReverbParameter::crash))
{
}

// Each parameter is read on its own, so a change arriving midway can show in one field and not yet
// in another.
ReverbChain::Controls ReverbParameters::controls() const
{
    const auto& dwellDeclaration = declarationOf (ReverbParameter::dwell);
    ReverbChain::Controls c;
    // A share of the declared maximum: a knob at half its maximum gives 0.5, at the top 1.
    c.dwell = static_cast<float> (dwell.get() / dwellDeclaration.maximum);
    // Milliseconds to seconds: 20 becomes 0.02.
    c.preDelaySeconds = predelay.get() / 1000.0;
    c.lowCutHz = static_cast<float> (lowCutHz (lowcut.get()));
    return c;
}

// Returns null for the stepped parameters, so callers must check. Listing every enumerator without
// a default lets the compiler warn when a new one is not handled.
juce::AudioParameterFloat* ReverbParameters::knobParameter (ReverbParameter parameter) noexcept
{
    switch (parameter)
    {
        case ReverbParameter::length: return &length;
        case ReverbParameter::mix: return &mix;
        case ReverbParameter::tone: return &tone;
        case ReverbParameter::dwell: return &dwell;
        case ReverbParameter::predelay: return &predelay;
        case ReverbParameter::lowcut: return &lowcut;
        case ReverbParameter::quality:
        case ReverbParameter::type:
        case ReverbParameter::crash: break;
    }
    return nullptr;
}

// The counterpart for quality and type. The stepped crash gets null here as well as from
// knobParameter(), so neither lookup reaches it.
juce::AudioParameterInt* ReverbParameters::menuParameter (ReverbParameter parameter) noexcept
{
    switch (parameter)
    {
        case ReverbParameter::quality: return &quality;
        case ReverbParameter::type: return &type;
        case ReverbParameter::length:
        case ReverbParameter::mix:
        case ReverbParameter::tone:
        case ReverbParameter::dwell:
        case ReverbParameter::predelay:
        case ReverbParameter::lowcut:
        case ReverbParameter::crash: break;
    }
    return nullptr;
}
