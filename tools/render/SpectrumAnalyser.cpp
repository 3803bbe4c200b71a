/*
 * Measures a tone and its harmonics by windowing the newest samples, transforming them once and
 * squaring the magnitudes into power per bin. The level of a tone is the sum over the bins around
 * its expected frequency. The spectrum is scaled to the strongest bin near the fundamental, but
 * the harmonics and the distortion to the fundamental's summed power, so the two sets of decibels
 * have different references.
 */
#include "SpectrumAnalyser.h"

#include <cmath>

namespace
{
// A Blackman-Harris main lobe is 8 bins wide: the power of a tone is summed over its lobe.
constexpr int lobeHalfWidth = 4;

double toDb (double power, double reference)
{
    // The floors keep the logarithm and the division finite for silence: zero power against a
    // reference of 1 gives -300 dB.
    return 10.0 * std::log10 (juce::jmax (power, 1.0e-30) / juce::jmax (reference, 1.0e-30));
}
}   // namespace

// The window is left unnormalised; its gain cancels because the results are ratios.
SpectrumAnalyser::SpectrumAnalyser (int fftOrder)
    : fft (fftOrder), window ((size_t) (1 << fftOrder), juce::dsp::WindowingFunction<float>::blackmanHarris, false)
{
}

SpectrumAnalyser::Analysis SpectrumAnalyser::analyse (const float* samples, int numSamples, double sampleRate,
                                                      double fundamentalHz) const
{
    const auto size = fft.getSize();
    // The transform works in place and needs room for twice its size.
    std::vector<float> data ((size_t) size * 2, 0.0f);

    const auto used = juce::jmin (size, numSamples);
    std::copy (samples + (numSamples - used), samples + numSamples, data.begin());
    window.multiplyWithWindowingTable (data.data(), (size_t) size);
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    const auto numBins = size / 2 + 1;
    std::vector<double> power ((size_t) numBins);
    for (int k = 0; k < numBins; ++k)
        power[(size_t) k] = (double) data[(size_t) k] * (double) data[(size_t) k];

    Analysis result;
    result.binWidthHz = sampleRate / size;

    const auto tonePower = [&] (double frequency)
    {
        const auto centre = juce::roundToInt (frequency / result.binWidthHz);
        double sum = 0.0;
        // Starts at bin 1 at the lowest, which keeps DC out of the sum.
        for (int k = juce::jmax (1, centre - lobeHalfWidth); k <= juce::jmin (numBins - 1, centre + lobeHalfWidth); ++k)
            sum += power[(size_t) k];
        return sum;
    };

    const auto fundamentalPower = tonePower (fundamentalHz);
    const auto fundamentalBin = juce::jlimit (0, numBins - 1, juce::roundToInt (fundamentalHz / result.binWidthHz));
    double peakPower = 0.0;
    for (int k = juce::jmax (0, fundamentalBin - lobeHalfWidth);
         k <= juce::jmin (numBins - 1, fundamentalBin + lobeHalfWidth); ++k)
        peakPower = juce::jmax (peakPower, power[(size_t) k]);

    result.spectrumDb.resize ((size_t) numBins);
    for (int k = 0; k < numBins; ++k)
        result.spectrumDb[(size_t) k] = (float) toDb (power[(size_t) k], peakPower);

    double harmonicPower = 0.0;
    const auto nyquist = sampleRate / 2.0;
    result.harmonicsDb.push_back (0.0);
    // The whole lobe must fit below Nyquist: for 1 kHz at 48 kHz and order 14, harmonic 23 is the
    // last. fundamentalHz must be positive for the loop to end.
    for (int h = 2; h * fundamentalHz + lobeHalfWidth * result.binWidthHz < nyquist; ++h)
    {
        const auto p = tonePower (h * fundamentalHz);
        harmonicPower += p;
        result.harmonicsDb.push_back (toDb (p, fundamentalPower));
    }

    // A harmonic power of 0.0001 times the fundamental's gives 1 percent.
    result.thdPercent = fundamentalPower > 0.0 ? 100.0 * std::sqrt (harmonicPower / fundamentalPower) : 0.0;
    return result;
}
