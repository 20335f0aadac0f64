/*
 * Reads a window's pixels back from the X server and counts how far two images differ.
 * windowPixels opens its own connection for the call, asks coveredByAnotherWindow whether the
 * window is in full view, then copies the server's image into a JUCE image. When another window
 * overlaps, it raises its own and returns a null image, so a caller has to ask again.
 * differingRgbPixels compares images from any source.
 */
#include "support/WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>

namespace
{
// Whether a mapped top-level window above this one overlaps it. Without a window manager (as on a
// virtual display) top-level windows are the root's children, listed from the bottom up.
bool coveredByAnotherWindow (Display* display, ::Window window, const XWindowAttributes& ours)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return false;
    // Xlib allocates the child list, so XFree has to release it on every way out.
    const std::unique_ptr<::Window, int (*) (void*)> owned (children, XFree);
    bool above = false, covered = false;
    const juce::Rectangle<int> area (ours.x, ours.y, ours.width, ours.height);
    for (unsigned int i = 0; i < count && ! covered; ++i)
    {
        if (children[i] == window)
        {
            // Siblings after this entry are stacked higher, so only they can cover it. A window
            // that is not a direct child of the root never matches, and the answer stays false.
            above = true;
            continue;
        }
        XWindowAttributes other {};
        if (above && XGetWindowAttributes (display, children[i], &other) != 0 && other.map_state == IsViewable)
            covered = area.intersects (juce::Rectangle<int> (other.x, other.y, other.width, other.height));
    }
    return covered;
}
} // namespace

juce::Image windowPixels (juce::Component& onDesktop)
{
    auto* peer = onDesktop.getPeer();
    if (peer == nullptr)
        return {};
    // A connection of its own: the server hands out what the window holds whoever asks, after
    // everything JUCE's connection has sent (it flushes after each paint).
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);
    if (display == nullptr)
        return {};
    const auto window = (::Window) reinterpret_cast<std::uintptr_t> (peer->getNativeHandle());
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display.get(), window, &attributes) == 0)
        return {};
    if (coveredByAnotherWindow (display.get(), window, attributes))
    {
        XRaiseWindow (display.get(), window);
        // Waits until the server has handled the raise, before the connection closes.
        XSync (display.get(), False);
        return {};
    }
    XImage* grabbed = XGetImage (display.get(), window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (grabbed == nullptr)
        return {};
    juce::Image image (juce::Image::ARGB, attributes.width, attributes.height, false, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto pixel = XGetPixel (grabbed, x, y);
                // The shifts take red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
                // 0x336699 gives 0x33, 0x66 and 0x99.
                out.setPixelColour (x, y, juce::Colour ((juce::uint8) ((pixel & grabbed->red_mask) >> 16),
                                                        (juce::uint8) ((pixel & grabbed->green_mask) >> 8),
                                                        (juce::uint8) (pixel & grabbed->blue_mask)));
            }
    }
    // Frees the pixel data too, so the last pixel and mask must have been read by now.
    XDestroyImage (grabbed);
    return image;
}

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

int differingRgbPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            // A difference equal to the tolerance still passes: with 2, 10 against 12 is alike and
            // 10 against 13 is apart.
            const auto apart = [tolerance] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v) > tolerance; };
            if (apart (p.getRed(), q.getRed()) || apart (p.getGreen(), q.getGreen()) || apart (p.getBlue(), q.getBlue()))
                ++differing;
        }
    return differing;
}
