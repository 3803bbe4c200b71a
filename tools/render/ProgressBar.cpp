/*
 * A job reports its fraction to update(), which decides from mode, terminal and elapsed time
 * whether to draw. draw() overwrites the current line after a carriage return, and lastLength
 * tells it and clear() how many characters to blank. finish() is final, and the destructor calls
 * it too.
 */
#include "ProgressBar.h"

#include <iostream>
#include <unistd.h>

namespace
{
constexpr juce::uint32 automaticDelayMs = 300;
constexpr juce::uint32 redrawIntervalMs = 100;
constexpr int barWidth = 30;
}   // namespace

ProgressBar::ProgressBar (std::ostream& s, Mode m, juce::String text)
    : stream (s), mode (m), label (std::move (text)), terminal (isTerminal (s)),
      startTime (juce::Time::getMillisecondCounter())
{
}

ProgressBar::~ProgressBar() { finish(); }

// The stream is recognised by its address, so any stream other than these two counts as no
// terminal.
bool ProgressBar::isTerminal (std::ostream& s)
{
    if (&s == &std::cerr)
        return isatty (STDERR_FILENO) != 0;
    if (&s == &std::cout)
        return isatty (STDOUT_FILENO) != 0;
    return false;
}

juce::String ProgressBar::format (const juce::String& text, double fraction, int width)
{
    fraction = juce::jlimit (0.0, 1.0, fraction);
    // Half of a width of 30 gives 15 hashes and 15 dashes, followed by the percentage padded to
    // three characters.
    const auto filled = juce::roundToInt (fraction * width);
    return text + " [" + juce::String::repeatedString ("#", filled) +
           juce::String::repeatedString ("-", width - filled) + "] " +
           juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + "%";
}

void ProgressBar::update (double fraction, const juce::String& detail)
{
    if (finished || mode == Mode::never)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    // The unsigned difference stays right when the millisecond counter wraps around.
    if (mode == Mode::automatic && (! terminal || now - startTime < automaticDelayMs))
        return;

    // A fraction of 1 passes this limit, so the full bar is not lost to the redraw interval.
    if (showing && now - lastDrawTime < redrawIntervalMs && fraction < 1.0)
        return;

    draw (fraction, detail);
    lastDrawTime = now;
}

void ProgressBar::draw (double fraction, const juce::String& detail)
{
    const auto text = format (label, fraction, barWidth) + (detail.isEmpty() ? juce::String() : "  " + detail);
    stream << "\r" << text;
    // A shorter text leaves the old end on screen: going from 60 to 55 characters needs 5 spaces.
    if (text.length() < lastLength)
        stream << juce::String::repeatedString (" ", lastLength - text.length());
    stream.flush();

    lastLength = text.length();
    drawn = true;
    showing = true;
}

void ProgressBar::clear()
{
    if (! showing)
        return;

    showing = false;
    // Elsewhere a carriage return may erase nothing, so the line is ended instead.
    if (terminal)
        stream << "\r" << juce::String::repeatedString (" ", lastLength) << "\r";
    else
        stream << "\n";
    stream.flush();
    lastLength = 0;
}

void ProgressBar::finish()
{
    clear();
    finished = true;
}

ProgressBar::Mode ProgressBar::modeFor (RenderOptions::Progress progress)
{
    switch (progress)
    {
        case RenderOptions::Progress::always:
            return ProgressBar::Mode::always;
        case RenderOptions::Progress::never:
            return ProgressBar::Mode::never;
        case RenderOptions::Progress::automatic:
            break;
    }
    return ProgressBar::Mode::automatic;
}
