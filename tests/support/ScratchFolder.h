#pragma once

#include <juce_core/juce_core.h>

/** Makes a new, empty folder under the temporary folder, named prefix plus a
    random suffix and created in one step (mkdtemp; on Windows a creation that fails
    when the name is taken): no other process, test
    or run can pick the same folder, even while tests run in parallel. The
    caller removes it. Throws when the folder cannot be made, which fails the
    test that asked. */
juce::File makeUniqueFolder (const char* prefix);

/** A folder of this test's own (makeUniqueFolder), removed with everything in
    it when the test is done with it. */
struct ScratchFolder
{
    explicit ScratchFolder (const char* prefix = "rq58-test")
        : folder (makeUniqueFolder (prefix))
    {}
    ~ScratchFolder() { folder.deleteRecursively(); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    const juce::File folder;
};
