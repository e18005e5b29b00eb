// Any text as a step of a sequence: read leniently; a step's own text reads
// back to the same step.
#include "patch/Sequence.h"
#include "patch/Utf8Text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto decoded = kv::utf8Text (data, size);
    if (! decoded.has_value())
        return 0;

    const auto& text = *decoded;
    const auto step = kv::Sequence::stepFromText (text, 60);
    const auto again = kv::Sequence::stepFromText (kv::Sequence::stepToText (step), step.note);

    if (! (again == step))
        __builtin_trap();

    kv::noteName (kv::parseNoteName (text));
    return 0;
}
