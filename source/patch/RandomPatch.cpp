#include "RandomPatch.h"

namespace kv {

void drawRandomPanel (std::array<float, 33>& panel, juce::Random& random)
{
    const auto u = [&random] { return random.nextFloat(); };
    // A value that is 0 unless a first draw passes the threshold; only then is the second drawn.
    const auto sometimes = [&random] (float threshold, float offset, float scale) {
        return random.nextFloat() >= threshold ? offset + scale * random.nextFloat() : 0.0f;
    };
    const auto half = [&random] (float offset, float scale) {
        return random.nextBool() ? offset + scale * random.nextFloat() : 0.0f;
    };

    panel[0] = 0.2f + 0.65f * u();              // lfo_rate
    panel[1] = (float) random.nextInt (4);      // lfo_wave
    panel[2] = sometimes (0.75f, 0.05f, 0.35f); // vco_mod
    panel[3] = (float) random.nextInt (3);      // vco_range: 16', 8' or 4'
    panel[5] = (float) random.nextInt (3);      // pwm_src
    panel[4] = 0.8f * u();                      // pw
    panel[6] = half (0.4f, 0.6f);               // mix_pulse
    panel[7] = 0.3f + 0.7f * u();               // mix_saw
    panel[8] = half (0.3f, 0.7f);               // mix_sub
    panel[9] = (float) random.nextInt (3);      // sub_wave
    panel[10] = sometimes (0.8f, 0.05f, 0.35f); // mix_noise
    panel[11] = 0.2f + 0.55f * u();             // vcf_freq
    panel[12] = 0.85f * u();                    // vcf_res
    panel[13] = 0.1f + 0.7f * u();              // vcf_env
    panel[14] = sometimes (0.7f, 0.05f, 0.35f); // vcf_mod
    panel[15] = 0.3f + 0.7f * u();              // vcf_kybd
    panel[16] = u() >= 0.8f ? 1.0f : 0.0f;      // vca_mode: Gate or Env
    panel[17] = (float) random.nextInt (3);     // env_trig
    panel[18] = sometimes (0.7f, 0.1f, 0.5f);   // env_a
    panel[19] = 0.15f + 0.6f * u();             // env_d
    panel[20] = 0.9f * u();                     // env_s
    panel[21] = 0.05f + 0.55f * u();            // env_r
    panel[24] = sometimes (0.7f, 0.1f, 0.4f);   // portamento
}

} // namespace kv
