#include "SafeFileWrite.h"

namespace kv {

bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    // The temporary file deletes itself when it goes out of scope unless it
    // has been moved over the target.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    juce::int64 written = 0;
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk() || ! write (out))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;

        written = out.getPosition();
    }

    // A disk that fills up takes part of a write without reporting an error,
    // so only a temporary file of the full length may replace the target.
    if (temporary.getFile().getSize() != written)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace kv
