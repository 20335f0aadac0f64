#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// A folder the test cannot write to while it lives. Its permissions come first; rights that
// ignore them (a root account, as on many build machines) are stopped by the file system's
// immutable flag instead. active is false when neither holds here.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& folderToLock) : folder (folderToLock)
    {
        folder.setReadOnly (true, false);
        if (! writable())
        {
            active = true;
            return;
        }
        folder.setReadOnly (false, false);
        const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        if (descriptor < 0)
            return;
        int flags = 0;
        if (::ioctl (descriptor, FS_IOC_GETFLAGS, &flags) == 0)
        {
            const int locked = flags | FS_IMMUTABLE_FL;
            immutable = ::ioctl (descriptor, FS_IOC_SETFLAGS, &locked) == 0;
        }
        ::close (descriptor);
        active = immutable && ! writable();
    }

    ~ReadOnlyFolder() { release(); }

    void release()
    {
        if (immutable)
        {
            const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (descriptor >= 0 && ::ioctl (descriptor, FS_IOC_GETFLAGS, &flags) == 0)
            {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl (descriptor, FS_IOC_SETFLAGS, &flags);
            }
            if (descriptor >= 0)
                ::close (descriptor);
            immutable = false;
        }
        folder.setReadOnly (false, false);
    }

    bool active = false;

private:
    bool writable() const { return ::access (folder.getFullPathName().toRawUTF8(), W_OK) == 0; }

    juce::File folder;
    bool immutable = false;
};
