#pragma once

#include <vector>

/** Measurements on rendered audio. */
namespace measure {

/** Root mean square of samples [start, end). */
double rms (const std::vector<float>& signal, int start = 0, int end = -1);

/** Largest absolute sample of [start, end). */
double peak (const std::vector<float>& signal, int start = 0, int end = -1);

/** Amplitude and phase (radians, of a cosine) of one frequency over [start, start + length). */
struct Tone
{
    double amplitude = 0.0;
    double phase = 0.0;
};
Tone tone (const std::vector<float>& signal, double frequency, double sampleRate, int start, int length);

/** The fundamental frequency in Hz, by interpolated zero crossings of [start, end). */
double pitchByZeroCrossings (const std::vector<float>& signal, double sampleRate, int start = 0, int end = -1);

/** Power spectrum (squared magnitude per bin 0..n/2) of n samples from start, n a power of two,
    under a Blackman-Harris window. Bin b is b * sampleRate / n Hz. */
std::vector<double> powerSpectrum (const std::vector<float>& signal, int start, int n);

/** Decibels of a ratio. */
double decibels (double ratio);

/** Samples of a sine of the given amplitude, frequency and length. */
std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude = 1.0);

} // namespace measure
