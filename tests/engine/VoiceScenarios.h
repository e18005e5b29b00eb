#pragma once

// Patches and playing that between them reach every branch of the voice's
// audio-rate code: each oscillator and sub-oscillator wave, the three pulse
// width sources, both VCA modes, the filter from closed to self-oscillating,
// unison stacks, glide, voices starting inside a chunk (the arpeggiator),
// stealing and every oversampling factor. Each renders a few seconds of
// stereo output, so that two ways of computing the voices can be compared
// sample for sample.

#include "engine/SynthEngine.h"

#include "support/TestEngine.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace scenarios {

struct Output
{
    std::vector<float> left, right;
};

/** FNV-1a over the left samples' bytes, then the right's: what a recorded render is pinned by. */
inline std::uint64_t checksum (const Output& out)
{
    const auto fnv1a = [] (std::uint64_t hash, const std::vector<float>& samples) {
        const auto* bytes = reinterpret_cast<const unsigned char*> (samples.data());
        for (size_t i = 0; i < samples.size() * sizeof (float); ++i)
            hash = (hash ^ bytes[i]) * 0x100000001b3u;
        return hash;
    };
    return fnv1a (fnv1a (0xcbf29ce484222325u, out.left), out.right);
}

struct Scenario
{
    const char* name;
    int factor;
    std::function<void (SynthEngine&)> setUp;
    std::function<void (SynthEngine&, int block)> play; // before each block of 64
    int blocks;
};

/** Renders the scenario in blocks of 64 with voices computed as the engine is set. */
inline Output render (const Scenario& s, const std::function<void (SynthEngine&)>& configure = {})
{
    TestEngine engine (s.factor);
    if (configure)
        configure (engine);
    s.setUp (engine);

    Output out;
    out.left.resize ((size_t) s.blocks * 64);
    out.right.resize ((size_t) s.blocks * 64);

    for (int b = 0; b < s.blocks; ++b)
    {
        s.play (engine, b);
        engine.samplePosition = 0;
        engine.render (out.left.data() + b * 64, out.right.data() + b * 64, 64);
        engine.midiOut.clear();
    }
    return out;
}

inline const std::vector<Scenario>& all()
{
    using P = SynthEngine;
    static const std::vector<Scenario> list {
        { "mono saw and square sub, resonant, at 4x", 4,
          [] (P& e) {
              e.panel[PanelIndex::mixSub] = 0.6f;
              e.panel[PanelIndex::vcfRes] = 0.8f;
              e.panel[PanelIndex::vcfEnv] = 0.7f;
          },
          [] (P& e, int b) {
              if (b == 0)
                  e.noteOn (36, 1.0f);
              if (b == 700)
                  e.noteOff (36);
          },
          1200 },
        { "eight-note chord, all sources, envelope PWM, two-octave sub, at 4x", 4,
          [] (P& e) {
              e.settings.voices = 8;
              e.panel[PanelIndex::mixPulse] = 0.8f;
              e.panel[PanelIndex::mixSub] = 0.5f;
              e.panel[PanelIndex::mixNoise] = 0.3f;
              e.panel[PanelIndex::subWave] = 1.0f;
              e.panel[PanelIndex::pwmSrc] = 2.0f;
              e.panel[PanelIndex::pw] = 0.9f;
              e.settings.velVcf = 0.5f;
              e.settings.velVca = 0.5f;
          },
          [] (P& e, int b) {
              if (b < 8)
                  e.noteOn (48 + 4 * b, 0.4f + 0.07f * (float) b);
              if (b == 600)
                  for (int n = 0; n < 8; ++n)
                      e.noteOff (48 + 4 * n);
          },
          1000 },
        { "eight voices in unison pairs, LFO PWM, narrow sub, gate VCA, drift, at 8x", 8,
          [] (P& e) {
              e.settings.voices = 8;
              e.settings.unison = 2;
              e.settings.analog = 1.0f;
              e.settings.drive = 1.0f;
              e.panel[PanelIndex::mixPulse] = 1.0f;
              e.panel[PanelIndex::mixSub] = 0.7f;
              e.panel[PanelIndex::subWave] = 2.0f;
              e.panel[PanelIndex::pwmSrc] = 0.0f;
              e.panel[PanelIndex::pw] = 1.0f;
              e.panel[PanelIndex::vcaMode] = 1.0f;
              e.panel[PanelIndex::lfoRate] = 0.7f;
              e.panel[PanelIndex::vcfMod] = 0.4f;
              e.panel[PanelIndex::vcoMod] = 0.3f;
          },
          [] (P& e, int b) {
              if (b % 40 == 0 && b < 400)
                  e.noteOn (40 + 5 * (b / 40), 0.9f);
              if (b % 40 == 20 && b < 400)
                  e.noteOff (40 + 5 * (b / 40) - 5);
          },
          600 },
        { "four-voice unison stack with glide, stealing, at 2x", 2,
          [] (P& e) {
              e.settings.voices = 4;
              e.settings.unison = 4;
              e.panel[PanelIndex::portamento] = 0.4f;
              e.panel[PanelIndex::portaMode] = 2.0f;
              e.panel[PanelIndex::vcfRes] = 0.5f;
          },
          [] (P& e, int b) {
              if (b % 50 == 0)
                  e.noteOn (30 + (b * 7) % 40, 0.7f);
              if (b % 50 == 45)
                  e.noteOff (30 + ((b - 45) * 7) % 40);
          },
          800 },
        { "arpeggio starting voices inside chunks, self-oscillating filter, at 1x", 1,
          [] (P& e) {
              e.settings.voices = 4;
              e.settings.gateLength = 0.3f;
              e.panel[PanelIndex::arpMode] = 2.0f;
              e.panel[PanelIndex::lfoRate] = 0.9f;
              e.panel[PanelIndex::vcfRes] = 1.0f;
              e.panel[PanelIndex::vcfFreq] = 0.8f;
              e.panel[PanelIndex::envR] = 0.1f;
          },
          [] (P& e, int b) {
              if (b == 0)
                  for (const auto n : { 50, 53, 57 })
                      e.noteOn (n, 0.8f);
          },
          1500 },
        { "mono lead with high notes near the band edge, at 4x", 4,
          [] (P& e) {
              e.panel[PanelIndex::vcoRange] = 3.0f;
              e.panel[PanelIndex::mixPulse] = 0.7f;
              e.panel[PanelIndex::pw] = 0.3f;
              e.panel[PanelIndex::pwmSrc] = 1.0f;
              e.panel[PanelIndex::vcfFreq] = 1.0f;
          },
          [] (P& e, int b) {
              if (b % 100 == 0)
                  e.noteOn (96 + (b / 100) % 12, 1.0f);
          },
          900 },
    };
    return list;
}

} // namespace scenarios
