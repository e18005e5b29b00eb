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

/** The fundamental frequency in Hz, from how far the phase of its tone moves between a window
    at the start of [start, end) and one at its end, each eight cycles of nominal or 1024 samples
    long: to a small fraction of a cent for a steady tone within a semitone of nominal. */
double pitchByPhaseSlope (const std::vector<float>& signal, double nominal, double sampleRate, int start, int end);

/** The frequency in Hz of the one tone near nominal among others, as pitchByPhaseSlope measures
    it but with windows of 8192 samples, whose narrow main lobe keeps out the partials of other
    notes 100 Hz away or more: for one note of a chord. */
double pitchAmongOthers (const std::vector<float>& signal, double nominal, double sampleRate, int start, int end);

/** The power-weighted mean frequency in Hz of n samples from start (n a power of two). */
double spectralCentroid (const std::vector<float>& signal, double sampleRate, int start, int n);

/** Power spectrum (squared magnitude per bin 0..n/2) of n samples from start, n a power of two,
    under a Blackman-Harris window. Bin b is b * sampleRate / n Hz. */
std::vector<double> powerSpectrum (const std::vector<float>& signal, int start, int n);

/** How fast the energy between lowHz and highHz falls, in dB per second (negative while it
    decays): power spectra of frames of 4096 samples every 2048, and a least-squares line
    through the frames after the loudest whose level lies between topDb and bottomDb
    relative to it. */
double bandDecayRate (const std::vector<float>& signal, double sampleRate, double lowHz, double highHz,
                      double topDb = -10.0, double bottomDb = -50.0);

/** Normalised correlation of a and b over [start, end): 1 alike, 0 unrelated, -1 opposite. */
double correlation (const std::vector<float>& a, const std::vector<float>& b, int start = 0, int end = -1);

/** Decibels of a ratio. */
double decibels (double ratio);

/** Samples of a sine of the given amplitude, frequency and length. */
std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude = 1.0);

} // namespace measure
