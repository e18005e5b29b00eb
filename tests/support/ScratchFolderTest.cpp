/*
 * Checks that a scratch folder starts empty and vanishes with its contents, and that processes
 * asking at the same time with one prefix get distinct folders. The children send their paths to
 * the parent as text, through a pipe after fork or, on Windows, through the output of copies of
 * this program. The parent collects the text, waits for the children and hands the paths to
 * expectDistinctFolders, which also deletes the folders, as makeUniqueFolder leaves that to its
 * caller.
 */
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <cstdio>
#include <cstdlib>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

TEST (ScratchFolder, IsNewEmptyAndGoesAwayWithItsContents)
{
    // Outlives the scope below, so the path can still be checked after the destructor has run.
    juce::File kept;
    {
        const ScratchFolder scratch ("rq58-scratch");
        kept = scratch.folder;
        ASSERT_TRUE (kept.isDirectory());
        EXPECT_TRUE (kept.getFileName().startsWith ("rq58-scratch-"));
        EXPECT_EQ (kept.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        // create makes the missing parent folder too, so the destructor has a nested tree to
        // remove.
        EXPECT_TRUE (scratch.file ("sub/deep.txt").create().wasOk());
    }
    EXPECT_FALSE (kept.exists());
}

namespace {
// As under "ctest -j": processes that ask at the same moment, with the same prefix.
constexpr int processes = 8, foldersEach = 40;

void expectDistinctFolders (const juce::StringArray& paths)
{
    // A set drops duplicates, so equal sizes mean no path came twice. The total, 8 * 40 = 320, is
    // checked as well, since lost output would otherwise pass as distinct.
    const std::set<juce::String> distinct (paths.begin(), paths.end());
    EXPECT_EQ (paths.size(), processes * foldersEach);
    EXPECT_EQ ((int) distinct.size(), paths.size()) << "two processes got the same folder";

    for (const auto& path : paths)
    {
        EXPECT_TRUE (juce::File (path).isDirectory()) << path;
        juce::File (path).deleteRecursively();
    }
}
} // namespace

#if defined(_WIN32)
// No fork on Windows: the same race between copies of this test program, each
// running only the helper below, which prints the folders it was given.
TEST (ScratchFolder, ProcessesStartingTogetherNeverShareOne)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // Set before the children start, because they take over the environment at that moment;
    // without it the helper test skips and prints no folders.
    _putenv_s ("RQ58_SCRATCH_CHILD", "1");
    std::vector<std::unique_ptr<juce::ChildProcess>> children;
    for (int p = 0; p < processes; ++p)
    {
        children.push_back (std::make_unique<juce::ChildProcess>());
        EXPECT_TRUE (children.back()->start (
            juce::StringArray { self, "--gtest_filter=ScratchFolderChild.MakesFoldersWhenAsked" }));
    }
    _putenv_s ("RQ58_SCRATCH_CHILD", "");

    juce::StringArray paths;
    for (auto& child : children)
    {
        // Output is read to its end before the wait, as a child facing a full pipe would never
        // finish. The prefix, 8 characters long, tells paths from the test framework's own lines.
        for (const auto& line : juce::StringArray::fromLines (child->readAllProcessOutput()))
            if (line.startsWith ("folder: "))
                paths.add (line.substring (8).trim());
        EXPECT_TRUE (child->waitForProcessToFinish (120000));
        EXPECT_EQ (child->getExitCode(), 0u);
    }
    expectDistinctFolders (paths);
}

TEST (ScratchFolderChild, MakesFoldersWhenAsked)
{
    if (juce::SystemStats::getEnvironmentVariable ("RQ58_SCRATCH_CHILD", {}).isEmpty())
        GTEST_SKIP() << "runs only as a child of ScratchFolder.ProcessesStartingTogetherNeverShareOne";
    for (int i = 0; i < foldersEach; ++i)
        std::printf ("folder: %s\n", makeUniqueFolder ("rq58-together").getFullPathName().toRawUTF8());
    std::fflush (stdout);
}
#else
TEST (ScratchFolder, ProcessesStartingTogetherNeverShareOne)
{
    // As under "ctest -j": processes that ask at the same moment, with the same prefix.
    int fds[2];
    ASSERT_EQ (pipe (fds), 0);

    for (int p = 0; p < processes; ++p)
    {
        const auto child = fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            close (fds[0]);
            for (int i = 0; i < foldersEach; ++i)
            {
                const auto path = makeUniqueFolder ("rq58-together").getFullPathName() + "\n";
                // A path and its newline go out in one write. A pipe keeps writes of up to
                // PIPE_BUF bytes whole, so lines from different children do not mix.
                if (write (fds[1], path.toRawUTF8(), path.getNumBytesAsUTF8()) < 0)
                    _exit (1);
            }
            // _exit ends the child here; returning would let it carry on with the parent's
            // remaining tests.
            _exit (0);
        }
    }

    // read reports the end of the data only once no write end is open, the parent's own included.
    close (fds[1]);
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = read (fds[0], buffer, sizeof (buffer))) > 0;)
        all.append (buffer, (size_t) n);
    close (fds[0]);

    for (int p = 0; p < processes; ++p)
    {
        int status = 0;
        wait (&status);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }

    // Without trimEnd the last newline would leave an empty line to be taken for a path.
    expectDistinctFolders (juce::StringArray::fromLines (juce::String (all).trimEnd()));
}
#endif
