#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** The spectrum of a steady tone and its harmonic distortion, from one windowed FFT. */
class SpectrumAnalyser
{
public:
    struct Analysis
    {
        double binWidthHz = 0.0;
        std::vector<float> spectrumDb;     // per bin, relative to the fundamental's peak bin
        std::vector<double> harmonicsDb;   // [0] the fundamental (0 dB), then harmonics 2, 3, ... below Nyquist
        double thdPercent = 0.0;           // all harmonics below Nyquist against the fundamental
    };

    /** fftOrder 14: 16384 points, 2.9 Hz bins at 48 kHz. */
    explicit SpectrumAnalyser (int fftOrder = 14);

    int getSize() const noexcept { return fft.getSize(); }

    /** Analyses the last getSize() samples; fewer are zero-padded. */
    Analysis analyse (const float* samples, int numSamples, double sampleRate, double fundamentalHz) const;

private:
    juce::dsp::FFT fft;
    juce::dsp::WindowingFunction<float> window;
};
