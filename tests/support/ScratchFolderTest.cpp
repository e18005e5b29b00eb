#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

TEST (ScratchFolder, IsNewEmptyAndGoesAwayWithItsContents)
{
    juce::File kept;
    {
        const ScratchFolder scratch ("rq58-scratch");
        kept = scratch.folder;
        ASSERT_TRUE (kept.isDirectory());
        EXPECT_TRUE (kept.getFileName().startsWith ("rq58-scratch-"));
        EXPECT_EQ (kept.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_TRUE (scratch.file ("sub/deep.txt").create().wasOk());
    }
    EXPECT_FALSE (kept.exists());
}

TEST (ScratchFolder, ProcessesStartingTogetherNeverShareOne)
{
    // As under "ctest -j": processes that ask at the same moment, with the same prefix.
    constexpr int processes = 8, foldersEach = 40;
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
                if (write (fds[1], path.toRawUTF8(), path.getNumBytesAsUTF8()) < 0)
                    _exit (1);
            }
            _exit (0);
        }
    }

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

    const auto paths = juce::StringArray::fromLines (juce::String (all).trimEnd());
    const std::set<juce::String> distinct (paths.begin(), paths.end());
    EXPECT_EQ (paths.size(), processes * foldersEach);
    EXPECT_EQ ((int) distinct.size(), paths.size()) << "two processes got the same folder";

    for (const auto& path : paths)
    {
        EXPECT_TRUE (juce::File (path).isDirectory()) << path;
        juce::File (path).deleteRecursively();
    }
}
