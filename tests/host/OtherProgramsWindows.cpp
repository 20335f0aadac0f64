/*
 * Creates, maps and destroys a window on a worker thread once per interval, until the destructor
 * clears the flag and joins.
 */
#include "OtherProgramsWindows.h"

#include <X11/Xlib.h>

OtherProgramsWindows::OtherProgramsWindows (std::chrono::milliseconds interval)
    : display (XOpenDisplay (nullptr))
{
    if (display != nullptr)
        thread = std::thread ([this, interval] { openAndCloseWindows (interval); });
}

OtherProgramsWindows::~OtherProgramsWindows()
{
    running.store (false);
    // The loop may still be using the connection, so it must end before XCloseDisplay.
    if (thread.joinable())
        thread.join();
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

void OtherProgramsWindows::openAndCloseWindows (std::chrono::milliseconds interval)
{
    auto* connection = static_cast<Display*> (display);
    const auto root = DefaultRootWindow (connection);
    while (running.load())
    {
        const auto window = XCreateSimpleWindow (connection, root, 0, 0, 100, 100, 0, 0, 0);
        XMapWindow (connection, window);
        XDestroyWindow (connection, window);
        // Waits until the server has handled the requests, so only then is the window counted.
        XSync (connection, False);
        opened.fetch_add (1);
        std::this_thread::sleep_for (interval);
    }
}
