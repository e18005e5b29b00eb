// Any bytes as a saved state block: read leniently, never a crash; what is
// read writes back and reads again to the same extras.
#include "patch/StateCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const juce::StringArray ids { "lfo_rate", "pw", "vcf_freq", "volume", "tune" };
    const auto read = kv::readState (data, (int) std::min<std::size_t> (size, 1 << 20), ids);

    if (read.parameterTree != nullptr)
    {
        juce::MemoryBlock again;
        kv::writeState (*read.parameterTree, read.extras, ids, again);
        const auto reread = kv::readState (again.getData(), (int) again.getSize(), ids);
        if (reread.parameterTree == nullptr || reread.extras.midiMap != read.extras.midiMap
            || reread.extras.keyTranspose != read.extras.keyTranspose
            || reread.extras.presetName != read.extras.presetName)
            __builtin_trap();
    }

    return 0;
}
