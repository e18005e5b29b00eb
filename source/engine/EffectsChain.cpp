// The engine's effects chain: chorus, delay and reverb in place on the host-rate
// output, each only while switched on, then the output gain and soft clipper.

#include "DspMath.h"
#include "OutputStage.h"
#include "SynthEngine.h"

void SynthEngine::prepareEffects()
{
    chorus.prepare (hostRate);
    delay.prepare (hostRate);
    reverb.prepare (hostRate);
}

bool SynthEngine::effectsSkipSilence() const noexcept
{
    return skipSilence && (effects.chorusMode == 0 || chorus.isQuiet()) && (! effects.delayOn || delay.isQuiet())
           && (! effects.reverbOn || reverb.isQuiet());
}

void SynthEngine::applyEffects (float* left, float* right, int numSamples, bool inputSilent) noexcept
{
    const auto fx = effects; // read once per call

    // A stage whose lines and states hold only zeros turns silence into
    // silence; it skips the work then, keeping its clocks where process()
    // would have left them, and wakes on the first sample of signal.
    auto silent = skipSilence && (inputSilent || (dsp::allZero (left, numSamples) && dsp::allZero (right, numSamples)));
    const auto stillSilent = [&] {
        return silent && dsp::allZero (left, numSamples) && dsp::allZero (right, numSamples);
    };

    if (fx.chorusMode != 0)
    {
        if (silent && chorus.isQuiet())
            chorus.skip (numSamples, fx.chorusMode);
        else
        {
            chorus.process (left, right, numSamples, fx.chorusMode, fx.chorusMix);
            silent = stillSilent();
        }
    }

    if (fx.delayOn)
    {
        if (silent && delay.isQuiet())
            delay.skip (numSamples, fx, tempo);
        else
        {
            delay.process (left, right, numSamples, fx, tempo);
            silent = stillSilent();
        }
    }

    if (fx.reverbOn)
    {
        if (silent && reverb.isQuiet())
            reverb.skip (numSamples);
        else
        {
            reverb.process (left, right, numSamples, fx);
            silent = stillSilent();
        }
    }

    if (! silent)
        outputStage::process (left, right, numSamples, settings.outputGain);

    outputSilent = silent;
}
