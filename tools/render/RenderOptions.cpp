/*
 * Turns the argument list of emberhollow-render into a RenderOptions, or into one message saying
 * why it can't, and builds the help and listing texts. Small parsers at the top each take the text
 * of one value and return an empty optional when it is unusable. parseCommandLine walks the
 * arguments with a CommandLineReader, calls those parsers, and reports failures to the reader.
 * Rules that involve several options are checked only after the walk, and the file names are
 * resolved last. Limits of the plug-in's settings mostly come from declarationOf, so the parsers
 * and their messages follow the parameter table.
 */
#include "RenderOptions.h"

#include "BatchOutputNames.h"
#include "CommandLineReader.h"
#include "ImpulseResponseLookup.h"
#include "NumberText.h"
#include "plugin/ImpulseResponseGroups.h"
#include "plugin/ParameterTable.h"

using namespace emberhollow;

namespace
{
// "1.5s" gives seconds, a bare number the plug-in's own 0.01..1 value.
bool isLengthInSeconds (const juce::String& text)
{
    return text.trim().endsWithIgnoreCase ("s");
}

// Kept apart from parseLength so that parseCommandLine can tell text that is no number from a
// number outside the range, and word the message to suit.
std::optional<double> lengthNumber (const juce::String& text)
{
    // The text is trimmed before its last character is dropped, so "1.5s " loses the s and not the
    // blank behind it.
    return parseNumber (isLengthInSeconds (text) ? text.trim().dropLastCharacters (1) : text);
}

// Both spellings end up as a share of maxImpulseSeconds: a bare 0.5 stays 0.5, while a value in
// seconds is divided by that maximum, so the full length in seconds gives 1. The result is empty
// for text that is no number and for a share outside the declared range.
std::optional<float> parseLength (const juce::String& text)
{
    const bool seconds = isLengthInSeconds (text);
    const auto value = lengthNumber (text);

    if (! value)
        return std::nullopt;

    const auto& range = declarationOf (ReverbParameter::length);
    const double share = seconds ? *value / maxImpulseSeconds : *value;
    // The division can land a hair outside the range for a value typed exactly at its end, so 1e-9
    // is allowed on either side.
    if (share < range.minimum - 1.0e-9 || share > range.maximum + 1.0e-9)
        return std::nullopt;

    // Brings a share that passed only through the tolerance back into the range: 1.0000000005 is
    // accepted above and becomes 1 here.
    return static_cast<float> (juce::jlimit (range.minimum, range.maximum, share));
}

// Unlike parseLength this has no tolerance, as the typed number is compared directly and nothing
// is computed from it. Both ends are included, and the comparison is done in double before the
// value is narrowed to float.
std::optional<float> parseInRange (ReverbParameter parameter, const juce::String& text)
{
    const auto& range = declarationOf (parameter);
    const auto value = parseNumber (text);
    if (! value || *value < range.minimum || *value > range.maximum)
        return std::nullopt;

    return static_cast<float> (*value);
}

// A range's end as typed: "0.01", "1".
juce::String limitText (double limit)
{
    // Zeros go first and the point second: 1 is printed as "1.00", then "1.", then "1". The point
    // stops the first trim, so 250 keeps its own zero. Limits finer than two decimals would be
    // shown rounded.
    return juce::String (limit, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// Serves both the not-a-number and the out-of-range message of --mix, --tone, --dwell and
// --predelay, so the limits shown are the ones the parser compares with.
juce::String rangeText (ReverbParameter parameter)
{
    const auto& range = declarationOf (parameter);
    return "give a value from " + limitText (range.minimum) + " to " + limitText (range.maximum);
}

// "off", or a cutoff in Hz from the low cut's lowest to its highest.
std::optional<float> parseLowCut (const juce::String& text)
{
    // The returned 0 is a real result that means off; an unusable text gives an empty optional
    // instead. Callers must therefore test whether there is a value, not whether it is zero.
    if (text.trim().equalsIgnoreCase ("off"))
        return 0.0f;

    const auto hz = parseNumber (text.trim().endsWithIgnoreCase ("hz") ? text.trim().dropLastCharacters (2) : text);
    // The limits here are in Hz, as typed, and are checked before the conversion to the
    // parameter's own scale. The small tolerance accepts a cutoff typed at either end.
    if (! hz || *hz < LowCutFilter::minimumHz - 1.0e-6 || *hz > LowCutFilter::maximumHz + 1.0e-6)
        return std::nullopt;

    // The lower bound is one step and not the range's minimum, because 0 stands for off: the
    // lowest cutoff must not be turned into no cut at all by the conversion.
    const auto& declaration = declarationOf (ReverbParameter::lowcut);
    return static_cast<float> (juce::jlimit (declaration.step, declaration.maximum, lowCutValueOf (*hz)));
}

// "1.5" or "1.5,4,8.25": seconds from 0 on.
std::optional<std::vector<double>> parseTimes (const juce::String& text)
{
    // Times stay in the order typed, and repeats are kept; nothing here sorts or merges them.
    std::vector<double> times;
    for (const auto& part : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto seconds = parseNumber (part);
        // One bad entry rejects the whole list: "1.5,-2" gives nothing, not just 1.5.
        if (! seconds || *seconds < 0.0)
            return std::nullopt;
        times.push_back (*seconds);
    }
    // Empty text yields no tokens, so the loop never runs; that counts as unusable too, and a
    // returned list has at least one time.
    return times.empty() ? std::nullopt : std::optional<std::vector<double>> (times);
}

// Accepts a quality's name in any letter case or its number, and returns the number counted from
// 1, so "2" and the second name both give 2. The number is compared as text, which means "2.0"
// does not match.
std::optional<int> parseQuality (const juce::String& text)
{
    for (int q = 1; q <= (int) std::size (qualityNames); ++q)
        if (text.trim().equalsIgnoreCase (qualityName (q)) || text.trim() == juce::String (q))
            return q;

    return std::nullopt;
}
} // namespace

juce::String qualityName (int quality)
{
    // Qualities count from 1 and the array from 0, hence the minus one. The clamp keeps the index
    // inside the array for any int: 0 gives the first name, and a number past the end gives the
    // last.
    return qualityNames[juce::jlimit (1, (int) std::size (qualityNames), quality) - 1];
}

juce::String impulseResponseList()
{
    juce::String text;

    // Types are numbered from 1, and the printed number is the one --type takes.
    for (int type = 1; type <= impulseResponseCount; ++type)
    {
        const juce::String group (impulseResponseGroupOf (type));
        // Padding the number to 3 and the name to 24 characters lines up the columns. A longer
        // name is not cut but pushes its group to the right, and a type without a group ends after
        // its name.
        text << juce::String (type).paddedLeft (' ', 3) << "  " << juce::String (impulseResponseNameOf (type)).paddedRight (' ', 24)
             << (group.isEmpty() ? "" : "  " + group) << "\n";
    }

    return text;
}

// The error is written only when the lookup fails and is otherwise left as the caller passed it,
// so the returned optional decides success, not the text.
std::optional<int> findImpulseResponse (const juce::String& text, juce::String& error)
{
    const auto lookup = ImpulseResponseLookup::find (text);

    // A number outside the list gets its own message, because close names would be no help for it.
    // Other misses offer the close names, or point to --list when there are none.
    if (lookup.numberOutOfRange)
        error = "--type " + text + " is out of range: the impulse responses are numbered 1 to " + juce::String (impulseResponseCount);
    else if (! lookup.number)
        error = "no impulse response is called \"" + text + "\""
              + (lookup.closeNames.isEmpty() ? juce::String ("; run --list to see all of them")
                                             : "; close names: " + lookup.closeNames.joinIntoString (", "));

    return lookup.number;
}

juce::String usageText()
{
    // These two values are the only ones filled in from constants. The other ranges and defaults
    // in the text are typed by hand, so a change to a limit in parseCommandLine, to a parameter's
    // range or to a default in RenderOptions needs the same change below.
    const juce::String count (impulseResponseCount), longest (maxImpulseSeconds);

    return "usage: emberhollow-render [options] INPUT OUTPUT\n"
           "       emberhollow-render [options] --output-dir FOLDER INPUT [INPUT ...]\n"
           "\n"
           "Renders INPUT (WAV, AIFF or FLAC, mono or stereo) through the EmberHollow plug-in\n"
           "into OUTPUT, at the input's sample rate and, unless --channels says, its channels.\n"
           "OUTPUT is written as its extension says: .wav, .aiff (.aif, .aifc) or .flac.\n"
           "With --output-dir every INPUT is rendered into FOLDER as NAME.wav, several at once;\n"
           "inputs that would share a name are named after the end of their path that tells\n"
           "them apart: take1.wav and take1.flac give take1-wav.wav and take1-flac.wav,\n"
           "a/x.wav and b/x.wav give a-x-wav.wav and b-x-wav.wav.\n"
           "No file is written over an input, and an output appears only once it is complete.\n"
           "\n"
           "Plug-in settings:\n"
           "  --type NUMBER|NAME    impulse response, 1 to " + count + " or its name (see --list)\n"
           "  --length VALUE        0.01 to 1, the share of " + longest + " s used; or seconds, e.g. 1.5s\n"
           "  --mix VALUE           wet share, 0 to 1\n"
           "  --tone VALUE          0 to 1: darker below 0.45, brighter above 0.55\n"
           "  --quality low|mid|high  the rate the reverb runs at (default mid). It acts on the\n"
           "                        wet signal only; the dry one passes untouched:\n"
           "                        high  full band, no delay at 44.1 and 48 kHz; at 88.2 kHz\n"
           "                              and above the host-rate converter delays every\n"
           "                              step about 0.1 ms and takes 2 dB at 20 kHz\n"
           "                        mid   cuts the wet above about 10 kHz (11.5 kHz at 48 kHz)\n"
           "                              and delays it about 0.6 ms\n"
           "                        low   cuts the wet above about 5 kHz (5.5 kHz at 48 kHz)\n"
           "                              and delays it about 1.2 ms\n"
           "                        CPU: Low about half of High's, Mid about three\n"
           "                        quarters, each well under 0.1 % of a core per channel;\n"
           "                        a stereo instance at 48 kHz holds about 7.6 MB at\n"
           "                        High, 4.9 at Mid and 3.5 at Low\n"
           "  --dwell VALUE         the drive into the tank, 0 (clean, the default) to 10\n"
           "  --predelay MS         delay of the wet before the tank, 0 to 250 ms (default 0)\n"
           "  --lowcut off|HZ       a 12 dB per octave cut of the wet's bass, 40 to 1000 Hz\n"
           "                        (default off)\n"
           "  --crash-at SECONDS[,SECONDS...]\n"
           "                        kick the tank at these times into the render, each as a\n"
           "                        MIDI note-on of full velocity at its sample; the same\n"
           "                        command gives the same crashes every time\n"
           "  --impulse FILE        render with your own impulse response instead of a type:\n"
           "                        WAV, AIFF or FLAC, mono or stereo, 8 to 384 kHz, up to 60 s;\n"
           "                        a stereo file convolves left with left and right with right.\n"
           "                        --save-state keeps its samples in the state, so --state\n"
           "                        renders the same without the file. Not with --type\n"
           "  --preset NAME|FILE    start from a factory preset or one of your own, by its name\n"
           "                        (see --list-presets), or from a preset file. Not with --state\n"
           "                        or --impulse; --type, --mix and the rest change it\n"
           "  --state FILE          start from a state saved with --save-state\n"
           "  --save-state FILE     write the settings used, for --state\n"
           "\n"
           "Rendering:\n"
           "  --block-size N        samples per block, 16 to 16384 (default 512)\n"
           "  --tail SECONDS        render this long past the input's end\n"
           "                        (default: the length in use plus a margin)\n"
           "  --bits 16|24|32       output sample format, 32 is float, WAV only (default 24)\n"
           "  --channels 1|2        output channels (default: as the input); 2 renders a mono\n"
           "                        input through the plug-in's 1 in / 2 out layout\n"
           "  --output-dir FOLDER   render every INPUT into FOLDER, which must exist (see above)\n"
           "  --jobs N              files rendered at once with --output-dir (default: one per core)\n"
           "  --spectrogram FILE    picture of the input and output spectrograms, PNG or JPEG\n"
           "                        as the name's extension says (.png, .jpg, .jpeg)\n"
           "  --spectrogram-from SECONDS, --spectrogram-seconds SECONDS\n"
           "                        draw only that stretch of the render (default: all of it)\n"
           "  --force               render even at a sample rate the plug-in passes through dry\n"
           "  --plugin BUNDLE       the EmberHollow1.vst3 to load (default: the one this build made)\n"
           "\n"
           "  --list                print the impulse responses and exit\n"
           "  --list-presets        print the factory presets by group and your own, and exit\n"
           "  --help                print this text and exit\n"
           "  --version             print the version and exit\n"
           "\n"
           "Ctrl-C (or SIGTERM, SIGHUP) stops a run, removes the files being written and says\n"
           "what was rendered. A later run removes the hidden .NAME.partial-PID-XXXXXX files a\n"
           "killed run (kill -9, a crash) left in its folders, once that process is gone.\n"
           "\n"
           "Exit status: 0 when every file rendered, 1 when any failed, 2 for a command line the\n"
           "tool cannot use (a bad option or value, an output it cannot write or that would\n"
           "overwrite an input).\n";
}

// The options are ready for a render only when the returned error is empty and no show flag is
// set; otherwise inputs and outputs are still empty. Relative paths are resolved against
// workingDirectory. A value given twice is replaced by the later one, while plain file names add
// up.
ParsedCommandLine parseCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    ParsedCommandLine parsed;
    auto& options = parsed.options;
    juce::StringArray files;
    // Remember that the options were typed, which their values can't always show:
    // --spectrogram-from 0 leaves spectrogramFrom at its default of 0, yet still calls for
    // --spectrogram.
    bool jobsGiven = false, spectrogramStretchGiven = false;
    CommandLineReader commandLine (arguments);

    while (commandLine.next())
    {
        const auto argument = commandLine.argument();

        if (argument == "--help" || argument == "-h")
            options.showHelp = true;
        else if (argument == "--version")
            options.showVersion = true;
        else if (argument == "--list")
            options.showList = true;
        else if (argument == "--list-presets")
            options.showPresets = true;
        else if (argument == "--preset")
        {
            if (const auto value = commandLine.value())
                options.preset = *value;
        }
        else if (argument == "--force")
            options.force = true;
        else if (argument == "--type")
        {
            juce::String error;
            // The assignment doubles as the test: an empty result from findImpulseResponse is
            // stored and then reported with the error it filled in.
            if (const auto value = commandLine.value())
                if (! (options.type = findImpulseResponse (*value, error)))
                    commandLine.fail (error);
        }
        else if (argument == "--length")
        {
            // Two questions in turn: is it a number at all, and is it in range. The variable stays
            // in scope for the second branch, and when the option has no value neither branch
            // runs.
            if (const auto value = commandLine.value(); value && ! lengthNumber (*value))
                commandLine.failNotANumber ("give a share such as 0.5, or seconds such as 1.5s");
            else if (value && ! (options.length = parseLength (*value)))
                commandLine.failOutOfRange ("give " + limitText (declarationOf (ReverbParameter::length).minimum) + " to "
                                            + limitText (declarationOf (ReverbParameter::length).maximum) + " (a share of "
                                            + juce::String (maxImpulseSeconds) + " s) or seconds from "
                                            + juce::String (lengthSeconds (declarationOf (ReverbParameter::length).minimum)) + "s to "
                                            + juce::String (maxImpulseSeconds) + "s");
        }
        else if (argument == "--mix" || argument == "--tone")
        {
            const auto parameter = argument == "--mix" ? ReverbParameter::mix : ReverbParameter::tone;
            // The choice between mix and tone yields the option itself, not a copy, so the
            // assignment lands in the chosen field. With --mix 1.5 the number parses, parseInRange
            // returns nothing, and the out-of-range message follows.
            if (const auto value = commandLine.value(); value && ! parseNumber (*value))
                commandLine.failNotANumber (rangeText (parameter));
            else if (value && ! ((argument == "--mix" ? options.mix : options.tone) = parseInRange (parameter, *value)))
                commandLine.failOutOfRange (rangeText (parameter));
        }
        else if (argument == "--dwell" || argument == "--predelay")
        {
            const auto parameter = argument == "--dwell" ? ReverbParameter::dwell : ReverbParameter::predelay;
            auto& option = argument == "--dwell" ? options.dwell : options.predelay;
            const auto text = commandLine.value();
            // The unit is dropped before parsing, so "20ms" and "20" both give 20.
            const auto number = text ? parseNumber (text->trim().endsWithIgnoreCase ("ms") ? text->trim().dropLastCharacters (2) : *text) : std::nullopt;
            const auto& range = declarationOf (parameter);
            // The number is parsed once and the option is written only in the last branch, so a
            // refused value never reaches it.
            if (text && ! number)
                commandLine.failNotANumber (rangeText (parameter));
            else if (number && (*number < range.minimum || *number > range.maximum))
                commandLine.failOutOfRange (rangeText (parameter));
            else if (number)
                option = static_cast<float> (*number);
        }
        else if (argument == "--lowcut")
        {
            // The test asks whether parseLowCut returned a value: "off" stores 0 and passes. Text
            // that is no number gets the same message as a cutoff out of range, since that message
            // names both accepted forms.
            if (const auto value = commandLine.value(); value && ! (options.lowcut = parseLowCut (*value)))
                commandLine.failOutOfRange ("give off, or a cutoff from " + limitText (LowCutFilter::minimumHz) + " to " + limitText (LowCutFilter::maximumHz) + " Hz");
        }
        else if (argument == "--crash-at")
        {
            if (const auto value = commandLine.value())
            {
                // A second --crash-at replaces the earlier list and does not add to it.
                if (const auto times = parseTimes (*value))
                    options.crashTimes = *times;
                else
                    commandLine.failNotANumber ("give seconds from 0, several apart by commas: 1.5,4");
            }
        }
        else if (argument == "--quality")
        {
            if (const auto value = commandLine.value(); value && ! (options.quality = parseQuality (*value)))
                commandLine.failOutOfRange ("give low, mid or high");
        }
        else if (argument == "--block-size")
        {
            // The limits are passed in next to the message that spells them out, so the two have
            // to be changed together, along with usageText.
            if (const auto size = commandLine.number (16, 16384, true, "give a whole number of samples from 16 to 16384"))
                options.blockSize = static_cast<int> (*size);
        }
        else if (argument == "--tail")
        {
            if (const auto seconds = commandLine.number (0, 600, false, "give seconds from 0 to 600"))
                options.tailSeconds = *seconds;
        }
        else if (argument == "--bits")
        {
            const juce::String choices ("give 16, 24 or 32 (float)");
            // The range check lets through every whole number from 16 to 32, so the three real
            // choices are tested separately: 20 passes the first check and is refused by the
            // branch below.
            if (const auto bits = commandLine.number (16, 32, true, choices); bits && (*bits == 16 || *bits == 24 || *bits == 32))
                options.bitDepth = static_cast<int> (*bits);
            else if (bits)
                commandLine.failOutOfRange (choices);
        }
        else if (argument == "--channels")
        {
            if (const auto count = commandLine.number (1, 2, true, "give 1 or 2"))
                options.outputChannels = static_cast<int> (*count);
        }
        else if (argument == "--jobs")
        {
            if (const auto count = commandLine.number (1, 64, true, "give a whole number from 1 to 64"))
                options.jobs = static_cast<int> (*count);
            jobsGiven = true;
        }
        else if (argument == "--spectrogram-from" || argument == "--spectrogram-seconds")
        {
            const bool from = argument == "--spectrogram-from";
            // The start may be 0, but the stretch needs some length, hence the two minimums. The
            // casts to void give both arms of the conditional the same type, as one assigns a
            // double and the other an optional.
            if (const auto seconds = commandLine.number (from ? 0.0 : 0.01, 36000.0, false,
                                                         from ? "give seconds from 0" : "give seconds from 0.01"))
                from ? (void) (options.spectrogramFrom = *seconds) : (void) (options.spectrogramSeconds = *seconds);
            spectrogramStretchGiven = true;
        }
        else if (argument == "--output-dir")
        {
            if (const auto value = commandLine.value())
                options.outputDirectory = workingDirectory.getChildFile (*value);
        }
        else if (argument == "--state" || argument == "--save-state" || argument == "--spectrogram" || argument == "--plugin"
                 || argument == "--impulse")
        {
            if (const auto value = commandLine.value())
            {
                // An absolute path is taken as it is and a relative one is resolved against
                // workingDirectory. The chain below picks the field to store it in, and its last
                // arm, bundle, takes whatever no earlier arm names: an option added to the
                // condition above needs an arm of its own.
                const auto file = workingDirectory.getChildFile (*value);
                (argument == "--state" ? options.stateIn
                 : argument == "--save-state" ? options.stateOut
                 : argument == "--spectrogram" ? options.spectrogram
                 : argument == "--impulse" ? options.impulse
                 : options.bundle) = file;
            }
        }
        else if (commandLine.isOption())
            commandLine.fail ("unknown option " + argument + " (see --help)");
        else
            files.add (argument);
    }

    parsed.error = commandLine.error();
    // Asking for help, a list or the version needs no files, so the checks below would wrongly
    // complain: --list alone has to come back without an error.
    if (parsed.error.isNotEmpty() || options.showHelp || options.showList || options.showPresets || options.showVersion)
        return parsed;

    // The checks that compare options wait until the whole line is read, so the order in which
    // options were typed makes no difference. In each of these returns the comma first stores the
    // message and then hands back parsed. --state together with --impulse is allowed.
    if (options.preset.isNotEmpty() && (options.stateIn != juce::File() || options.impulse != juce::File()))
        return parsed.error = "--preset chooses the settings to start from, as --state and --impulse do: give one of them", parsed;

    if (options.type && options.impulse != juce::File())
        return parsed.error = "--impulse and --type both choose the response: give one of them", parsed;

    if (jobsGiven && ! options.isBatch())
        return parsed.error = "--jobs sets how many files of an --output-dir batch render at once: give --output-dir too, or leave --jobs out", parsed;

    if (spectrogramStretchGiven && options.spectrogram == juce::File())
        return parsed.error = "--spectrogram-from and --spectrogram-seconds choose what --spectrogram draws: give --spectrogram too", parsed;

    // A batch takes one or more files, all of them inputs. Otherwise there must be exactly two,
    // the input first and the output second.
    if (options.isBatch())
    {
        if (files.isEmpty())
            parsed.error = "give the INPUT files to render into " + options.outputDirectory.getFullPathName();
        else if (options.spectrogram != juce::File())
            parsed.error = "--spectrogram draws one render: give one INPUT and one OUTPUT, without --output-dir";
    }
    else if (files.size() != 2)
        parsed.error = files.size() < 2 ? "give an INPUT and an OUTPUT file (see --help)"
                                        : "too many files: " + files.joinIntoString (" ") + " (give one INPUT and one OUTPUT, or use --output-dir)";

    // The steps below rely on the file count being right, as the second name is taken out by its
    // index.
    if (parsed.error.isNotEmpty())
        return parsed;

    // Taking the output out of the list leaves only the input for the loop below: from "in.wav
    // out.wav", out.wav goes to outputs and in.wav remains.
    if (! options.isBatch())
        options.outputs.add (workingDirectory.getChildFile (files.strings.removeAndReturn (1)));

    for (const auto& name : files)
        options.inputs.add (workingDirectory.getChildFile (name));

    // Has to follow the loop above, because namesFor needs the complete list of inputs to tell
    // equal names apart. The names are added in the order they are returned, which must match the
    // inputs for outputs[i] to belong to inputs[i].
    if (options.isBatch())
        for (const auto& name : batchoutputnames::namesFor (options.inputs))
            options.outputs.add (options.outputDirectory.getChildFile (name + ".wav"));

    return parsed;
}
