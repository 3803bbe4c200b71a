#pragma once

#include "RenderOptions.h"

#include <juce_core/juce_core.h>

#include <ostream>

/** A one-line progress bar on a stream (stderr), redrawn in place at most ten times a second. In its
    automatic mode it shows itself only on a terminal, and only once a job has run for a moment, so that
    short files and piped output stay clean. */
class ProgressBar
{
public:
    enum class Mode
    {
        automatic,
        always,
        never
    };

    static Mode modeFor (RenderOptions::Progress progress);

    ProgressBar (std::ostream& stream, Mode mode, juce::String label);
    ~ProgressBar();

    /** fraction 0..1 of the job done; detail, if any, follows the bar. */
    void update (double fraction, const juce::String& detail = {});
    /** Removes the bar (on a terminal) or ends its line, if it is shown, so that other text can be printed;
        the next update draws it again. */
    void clear();
    /** Clears the bar for good: it is not drawn again. */
    void finish();

    /** The text of the bar for a fraction, without the carriage return. */
    static juce::String format (const juce::String& label, double fraction, int width);

    static bool isTerminal (std::ostream& stream);

private:
    void draw (double fraction, const juce::String& detail);

    std::ostream& stream;
    Mode mode;
    juce::String label;
    bool terminal;
    bool drawn = false;     // ever drawn
    bool showing = false;   // on its line now
    bool finished = false;
    juce::uint32 startTime;
    juce::uint32 lastDrawTime = 0;
    int lastLength = 0;

    JUCE_DECLARE_NON_COPYABLE (ProgressBar)
};
