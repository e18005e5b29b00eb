#pragma once

// A folder nobody may write in for the time this object lives: its
// permissions taken away, and where they do not bind (the tests may run as
// root) the file system's immutable flag set. isLocked() says whether either
// worked; a test that needs the lock skips without it.

#include <juce_core/juce_core.h>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

class LockedFolder
{
public:
    explicit LockedFolder (const juce::File& f)
        : folder (f)
    {
#if defined(__linux__)
        chmod (path(), 0555);
        if (! canWrite())
            return;
        immutable = setImmutable (true);
#endif
    }

    ~LockedFolder()
    {
#if defined(__linux__)
        if (immutable)
            setImmutable (false);
        chmod (path(), 0755);
#endif
    }

    LockedFolder (const LockedFolder&) = delete;
    LockedFolder& operator= (const LockedFolder&) = delete;

    bool isLocked() const { return ! canWrite(); }

private:
    const char* path() const { return folder.getFullPathName().toRawUTF8(); }

    bool canWrite() const
    {
        const auto probe =
            folder.getChildFile ("probe-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        const auto made = probe.create().wasOk();
        probe.deleteFile();
        return made;
    }

#if defined(__linux__)
    bool setImmutable (bool on) const
    {
        const auto fd = open (path(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        auto done = ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        close (fd);
        return done;
    }
    bool immutable = false;
#endif

    juce::File folder;
};
