/*
 * Plots are painted in software into a 1600 by 960 RGB image that the caller receives, and savePng
 * turns such an image into a file. Both drawing functions paint the header first, then give each
 * panel a cell of a four by two grid. drawPanel paints the frame of a cell and returns the Axes
 * that map data values to pixels, and the curves are drawn through those Axes under a clip to the
 * plot area. Nothing is kept between calls.
 */
#include "PlotRenderer.h"

#include "TemporaryFiles.h"

#include <cmath>

namespace
{
// Colours are 0xAARRGGBB, and all of these are opaque; translucent fills derive from them with
// withAlpha.
const juce::Colour background{ 0xfff7f6f2 };
const juce::Colour panelFill{ 0xffffffff };
const juce::Colour panelBorder{ 0xffc9c6bd };
const juce::Colour gridLine{ 0xffe7e4dc };
const juce::Colour axisLine{ 0xffb5b1a6 };
const juce::Colour labelText{ 0xff5b5850 };
const juce::Colour titleText{ 0xff23221f };
const juce::Colour seriesColours[] = { juce::Colour (0xff2f7fc1), juce::Colour (0xffe08a1e),
                                       juce::Colour (0xffc0392b) };
const juce::Colour spectrumColour{ 0xff6a3d9a };

constexpr int columns = 4;
constexpr int rows = 2;
constexpr float headerHeight = 120.0f;
constexpr float outerMargin = 40.0f;

juce::Font font (float size, bool bold = false)
{
    return juce::Font ("DejaVu Sans", size, bold ? juce::Font::bold : juce::Font::plain);
}

/** Maps data coordinates into a plot rectangle. */
struct Axes
{
    // Each range must have a width above zero, because x() and y() divide by it. Values outside
    // the range are not clamped and land outside area.
    juce::Rectangle<float> area;
    float xMin, xMax, yMin, yMax;

    float x (float value) const { return area.getX() + (value - xMin) / (xMax - xMin) * area.getWidth(); }
    // Pixel rows grow downwards, so the value is measured up from the bottom edge: with a range of
    // -1.25 to 1.25, 0 lies at half height and 1.25 on the top edge.
    float y (float value) const { return area.getBottom() - (value - yMin) / (yMax - yMin) * area.getHeight(); }
};

void drawHeader (juce::Graphics& g, const juce::String& title, const juce::String& subtitle)
{
    g.fillAll (background);
    g.setColour (titleText);
    g.setFont (font (30.0f, true));
    g.drawText (title, juce::Rectangle<float> (outerMargin, 22.0f, PlotRenderer::width - 2 * outerMargin, 38.0f),
                juce::Justification::centredLeft);
    g.setColour (labelText);
    g.setFont (font (17.0f));
    g.drawText (subtitle, juce::Rectangle<float> (outerMargin, 62.0f, PlotRenderer::width - 2 * outerMargin, 24.0f),
                juce::Justification::centredLeft);
}

/** The cell of panel index, laid out in rows of four below the header. */
juce::Rectangle<float> cellFor (int index)
{
    // With the 1600 by 960 image a cell is (1600 - 80) / 4 = 380 wide and (960 - 120 - 20) / 2 =
    // 410 high. Index 5 is column 1 of row 1, so its corner is at (420, 530).
    const auto cellWidth = (PlotRenderer::width - 2 * outerMargin) / columns;
    const auto cellHeight = (PlotRenderer::height - headerHeight - outerMargin * 0.5f) / rows;
    return { outerMargin + (float) (index % columns) * cellWidth, headerHeight + (float) (index / columns) * cellHeight,
             cellWidth, cellHeight };
}

/** Draws the panel's frame, grid, tick labels and title; returns the axes of its plot area. */
Axes drawPanel (juce::Graphics& g, juce::Rectangle<float> cell, const juce::String& title, juce::Range<float> xRange,
                juce::Range<float> yRange, const std::vector<float>& xTicks, const std::vector<float>& yTicks,
                const std::function<juce::String (float)>& xLabel, const std::function<juce::String (float)>& yLabel)
{
    auto inner = cell.reduced (10.0f, 8.0f);
    g.setColour (titleText);
    g.setFont (font (19.0f, true));
    // removeFromTop also shrinks inner, so the plot computed next starts below the title. The left
    // trim of 46 matches the plot's, which lines the title up with the plot's left edge.
    g.drawText (title, inner.removeFromTop (28.0f).withTrimmedLeft (46.0f), juce::Justification::centredLeft);

    // The trimmed margins hold the tick labels: 46 pixels on the left for the y values and 26
    // below for the x values. A 380 by 410 cell leaves a plot of 308 by 340.
    const auto plot = inner.withTrimmedLeft (46.0f).withTrimmedBottom (26.0f).withTrimmedRight (6.0f);
    const Axes axes{ plot, xRange.getStart(), xRange.getEnd(), yRange.getStart(), yRange.getEnd() };

    g.setColour (panelFill);
    g.fillRect (plot);

    g.setFont (font (13.0f));
    for (auto tick : xTicks)
    {
        const auto px = axes.x (tick);
        g.setColour (gridLine);
        g.drawVerticalLine (juce::roundToInt (px), plot.getY(), plot.getBottom());
        g.setColour (labelText);
        g.drawText (xLabel (tick), juce::Rectangle<float> (px - 30.0f, plot.getBottom() + 4.0f, 60.0f, 18.0f),
                    juce::Justification::centredTop);
    }
    for (auto tick : yTicks)
    {
        const auto py = axes.y (tick);
        g.setColour (gridLine);
        g.drawHorizontalLine (juce::roundToInt (py), plot.getX(), plot.getRight());
        g.setColour (labelText);
        g.drawText (yLabel (tick), juce::Rectangle<float> (plot.getX() - 46.0f, py - 9.0f, 40.0f, 18.0f),
                    juce::Justification::centredRight);
    }

    // The border comes after the grid so that it covers the ends of the grid lines and any line
    // lying on the edge.
    g.setColour (panelBorder);
    g.drawRect (plot, 1.0f);
    return axes;
}

// Tick text: whole numbers ask for no decimals and others for one. The first test catches values
// that are zero but for rounding, so they show neither a sign nor decimals.
juce::String plainNumber (float value)
{
    if (std::abs (value) < 1.0e-6f)
        return "0";
    return juce::String (value, std::abs (value - std::round (value)) < 1.0e-6f ? 0 : 1);
}
}   // namespace

juce::Image PlotRenderer::drawTransferCurves (const std::vector<TransferPanel>& panels, const juce::StringArray& legend,
                                              const juce::String& subtitle)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    drawHeader (g, "Transfer curves of the eight Types", subtitle);

    // Legend, right-aligned on the title line.
    g.setFont (font (17.0f));
    // legendX is the right edge of the space still free, so the entries are placed from last to
    // first and read in order from left to right. Each takes its text, then 34 pixels for the 26
    // pixel swatch and a gap of 8, then 22 pixels to separate it from its neighbour.
    auto legendX = (float) width - outerMargin;
    for (int i = legend.size(); --i >= 0;)
    {
        const auto textWidth = g.getCurrentFont().getStringWidthFloat (legend[i]) + 6.0f;
        legendX -= textWidth;
        g.setColour (titleText);
        g.drawText (legend[i], juce::Rectangle<float> (legendX, 28.0f, textWidth, 26.0f),
                    juce::Justification::centredLeft);
        legendX -= 34.0f;
        // The same index modulo 3 colours the curves below, so curve c belongs to legend entry c.
        // A fourth entry would repeat the first colour.
        g.setColour (seriesColours[i % 3]);
        g.fillRoundedRectangle (legendX, 38.0f, 26.0f, 6.0f, 3.0f);
        legendX -= 22.0f;
    }

    const std::vector<float> ticks{ -1.0f, -0.5f, 0.0f, 0.5f, 1.0f };
    // Panels beyond the eighth are not drawn, and with fewer the remaining cells stay empty.
    for (size_t p = 0; p < panels.size() && p < (size_t) (rows * columns); ++p)
    {
        // The y range is wider than the ticks, so a curve that goes somewhat beyond 1 stays
        // visible.
        const auto axes = drawPanel (g, cellFor ((int) p), panels[p].title, { -1.0f, 1.0f }, { -1.25f, 1.25f }, ticks,
                                     ticks, plainNumber, plainNumber);

        // The clip starts only after drawPanel, whose labels lie outside the plot. The saved state
        // is restored at the end of each pass; otherwise the clip of one panel would cut off the
        // next.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (axes.area.toNearestInt());

        // Axes through the origin and the straight line of a clean gain of 1, for reference.
        g.setColour (axisLine);
        g.drawHorizontalLine (juce::roundToInt (axes.y (0.0f)), axes.area.getX(), axes.area.getRight());
        g.drawVerticalLine (juce::roundToInt (axes.x (0.0f)), axes.area.getY(), axes.area.getBottom());
        juce::Path identity;
        identity.startNewSubPath (axes.x (-1.0f), axes.y (-1.0f));
        identity.lineTo (axes.x (1.0f), axes.y (1.0f));
        juce::Path dashed;
        const float dashes[] = { 5.0f, 5.0f };
        // createDashedStroke returns the outline of the dashes with their thickness included, so
        // the result is filled, not stroked. The 2 is the number of entries in dashes.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, identity, dashes, 2);
        g.fillPath (dashed);

        for (size_t c = 0; c < panels[p].curves.size(); ++c)
        {
            const auto& curve = panels[p].curves[c];
            juce::Path path;
            for (size_t i = 0; i < curve.input.size(); ++i)
            {
                // output is read with the index of input, so it must be at least as long. The
                // limit of 2 lies outside the visible 1.25: an output of 7 is drawn towards 2 and
                // still leaves the plot, without extreme coordinates.
                const auto point =
                    juce::Point<float> (axes.x (curve.input[i]), axes.y (juce::jlimit (-2.0f, 2.0f, curve.output[i])));
                if (i == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }
            g.setColour (seriesColours[c % 3]);
            g.strokePath (path,
                          juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    return image;
}

juce::Image PlotRenderer::drawSpectra (const std::vector<SpectrumPanel>& panels, const juce::String& subtitle)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    drawHeader (g, "Harmonic spectrum of a 1 kHz sine through each Type", subtitle);

    constexpr float floorDb = -140.0f;
    const std::vector<float> yTicks{ 0.0f, -20.0f, -40.0f, -60.0f, -80.0f, -100.0f, -120.0f, -140.0f };

    for (size_t p = 0; p < panels.size() && p < (size_t) (rows * columns); ++p)
    {
        const auto& analysis = panels[p].analysis;
        // The last bin sits at the top frequency: 4097 bins of 5.859375 Hz end at 4096 x 5.859375
        // = 24000 Hz. At least two bins are needed, since a range of zero width cannot be mapped.
        const auto nyquist = (float) (analysis.binWidthHz * (double) (analysis.spectrumDb.size() - 1));
        std::vector<float> xTicks;
        // The extra 1 Hz keeps a tick that falls on the top frequency even when rounding puts
        // nyquist slightly below it.
        for (float f = 0.0f; f <= nyquist + 1.0f; f += 5000.0f)
            xTicks.push_back (f);

        const auto axes = drawPanel (
            g, cellFor ((int) p), panels[p].title, { 0.0f, nyquist }, { floorDb, 10.0f }, xTicks, yTicks,
            [] (float hz)
            { return hz == 0.0f ? juce::String ("0") : juce::String (juce::roundToInt (hz / 1000.0f)) + "k"; },
            [] (float db) { return juce::String (juce::roundToInt (db)); });

        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (axes.area.toNearestInt());

        // One point per pixel column, the loudest bin in it, so narrow harmonics are never skipped.
        juce::Path line;
        const auto left = (int) std::floor (axes.area.getX());
        const auto right = (int) std::ceil (axes.area.getRight());
        for (int px = left; px <= right; ++px)
        {
            // The column covers the frequencies from its left edge to its right edge. Rounding
            // left down and right up can take these outside the spectrum, hence the limits on both
            // bins.
            const auto fromHz = (px - axes.area.getX()) / axes.area.getWidth() * nyquist;
            const auto toHz = (px + 1 - axes.area.getX()) / axes.area.getWidth() * nyquist;
            const auto fromBin = juce::jlimit<int> (0, (int) analysis.spectrumDb.size() - 1,
                                                    (int) std::floor (fromHz / analysis.binWidthHz));
            // Starting the limit at fromBin guarantees at least one bin per column, even where a
            // bin is wider than a pixel.
            const auto toBin = juce::jlimit<int> (fromBin, (int) analysis.spectrumDb.size() - 1,
                                                  (int) std::floor (toHz / analysis.binWidthHz));
            // The level starts 10 dB below the bottom of the plot, so a column with only quieter
            // bins is drawn at -150 dB, where the clip hides it.
            auto level = floorDb - 10.0f;
            for (int bin = fromBin; bin <= toBin; ++bin)
                level = juce::jmax (level, analysis.spectrumDb[(size_t) bin]);

            const juce::Point<float> point ((float) px, axes.y (juce::jlimit (floorDb - 10.0f, 10.0f, level)));
            if (px == left)
                line.startNewSubPath (point);
            else
                line.lineTo (point);
        }

        // The area is closed on a copy, so the stroke below follows only the spectrum itself. The
        // closing edge runs 2 pixels under the plot, outside the clip.
        auto filled = line;
        filled.lineTo ((float) right, axes.area.getBottom() + 2.0f);
        filled.lineTo ((float) left, axes.area.getBottom() + 2.0f);
        filled.closeSubPath();
        g.setColour (spectrumColour.withAlpha (0.18f));
        g.fillPath (filled);
        g.setColour (spectrumColour);
        g.strokePath (line, juce::PathStrokeType (1.4f));

        // THD and the strongest harmonics, in the free corner above the noise floor.
        juce::StringArray lines;
        // Small distortion gets more digits: 0.0123 shows as 0.012 and 12.34 as 12.3.
        lines.add ("THD " + juce::String (analysis.thdPercent, analysis.thdPercent < 1.0 ? 3 : 1) + " %");
        // Index h is labelled H(h + 1), so the loop leaves out H1 and lists H2 to H4, or fewer if
        // the analysis has fewer.
        for (size_t h = 1; h < analysis.harmonicsDb.size() && h <= 3; ++h)
            lines.add ("H" + juce::String ((int) h + 1) + " " + juce::String (analysis.harmonicsDb[h], 1) + " dB");

        // The height follows the line count: four lines give 8 + 80 = 88 pixels, with 4 above and
        // 4 below the text. The box ends 8 pixels from the plot's right edge.
        auto box = juce::Rectangle<float> (axes.area.getRight() - 150.0f, axes.area.getY() + 8.0f, 142.0f,
                                           8.0f + 20.0f * (float) lines.size());
        g.setColour (panelFill.withAlpha (0.9f));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (panelBorder);
        g.drawRoundedRectangle (box, 4.0f, 1.0f);
        g.setFont (font (14.0f));
        for (int i = 0; i < lines.size(); ++i)
        {
            g.setColour (i == 0 ? titleText : labelText);
            g.drawText (lines[i],
                        box.withTrimmedLeft (10.0f).withY (box.getY() + 4.0f + 20.0f * (float) i).withHeight (20.0f),
                        juce::Justification::centredLeft);
        }
    }

    return image;
}

juce::Result PlotRenderer::savePng (const juce::Image& image, const juce::File& file)
{
    // The temporary file is made beside the target, so replacing it needs no copy between file
    // systems. Its destructor deletes it on the early returns below.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    // Declared after temporary, the registration spans both the write and the replacement and ends
    // before temporary is destroyed.
    const TemporaryFiles::Registration registration (temporary.getFile());
    {
        // The inner scope closes the stream before the file is moved over the target.
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;
        if (stream.failedToOpen() || ! png.writeImageToStream (image, stream))
            return juce::Result::fail (file.getFullPathName() + ": cannot be written");
        // Buffered bytes may reach the disk only here, so a full disk can show up after the PNG
        // writer has reported success; the status is therefore checked after the flush.
        stream.flush();
        if (stream.getStatus().failed())
            return juce::Result::fail (file.getFullPathName() + ": writing failed (" +
                                       stream.getStatus().getErrorMessage() + ")");
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (file.getFullPathName() + ": cannot be replaced");

    return juce::Result::ok();
}
