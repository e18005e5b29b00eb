// The engine's effects chain: chorus, delay and reverb in place on the host-rate
// output, each only while switched on, then the output gain and soft clipper.

#include "OutputStage.h"
#include "SynthEngine.h"

void SynthEngine::prepareEffects()
{
    chorus.prepare (hostRate);
    delay.prepare (hostRate);
    reverb.prepare (hostRate);
}

void SynthEngine::applyEffects (float* left, float* right, int numSamples) noexcept
{
    const auto fx = effects; // read once per call

    if (fx.chorusMode != 0)
        chorus.process (left, right, numSamples, fx.chorusMode, fx.chorusMix);

    if (fx.delayOn)
        delay.process (left, right, numSamples, fx, tempo);

    if (fx.reverbOn)
        reverb.process (left, right, numSamples, fx);

    outputStage::process (left, right, numSamples, settings.outputGain);
}
