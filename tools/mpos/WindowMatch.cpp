// mpos_window_match WINDOW PNG: takes what the X server shows in the window WINDOW (its id,
// decimal or 0x-hex, on $DISPLAY) and compares it with the PNG, pixel by pixel. Exit status 0
// when they are the same, 1 when they differ (with a line saying how), 2 when either cannot be
// read. The end-to-end test of the window uses it as its screenshot.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "platform/image/Png.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mpos_window_match WINDOW PNG\n";
        return 2;
    }
    Window window = std::strtoul(argv[1], nullptr, 0);
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto expected = platform::image::decodePNG(bytes);
    if (!expected.hasPixels()) {
        std::cout << "the PNG " << argv[2] << " cannot be read\n";
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::cout << "no X display\n";
        return 2;
    }
    XWindowAttributes attributes;
    int status = 2;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        std::cout << "no window " << argv[1] << "\n";
    } else if (XImage* shot =
                   XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap)) {
        if (shot->width != expected.width || shot->height != expected.height) {
            std::cout << "the window is " << shot->width << "x" << shot->height << ", the PNG " << expected.width << "x"
                      << expected.height << "\n";
            status = 1;
        } else {
            long differ = 0;
            int firstX = -1, firstY = -1;
            for (int y = 0; y < shot->height; ++y) {
                for (int x = 0; x < shot->width; ++x) {
                    unsigned long px = XGetPixel(shot, x, y);
                    const std::uint8_t* e = &expected.rgba[(std::size_t(y) * expected.width + x) * 4];
                    // The PNG's see-through parts show the window's black ground; a pixel the
                    // drawing covers only in part (at the edge of a fractional size) may round
                    // differently by one level.
                    int slack = e[3] == 255 ? 0 : 1;
                    auto off = [&](long shown, int c) { return std::abs(shown - long(c) * e[3] / 255) > slack; };
                    long r = (px & shot->red_mask) >> 16, g = (px & shot->green_mask) >> 8, b = px & shot->blue_mask;
                    if (off(r, e[0]) || off(g, e[1]) || off(b, e[2])) {
                        if (differ++ == 0) firstX = x, firstY = y;
                    }
                }
            }
            status = differ == 0 ? 0 : 1;
            if (differ) std::cout << differ << " pixels differ, the first at " << firstX << "," << firstY << "\n";
        }
        XDestroyImage(shot);
    } else {
        std::cout << "the window's pixels cannot be read\n";
    }
    XCloseDisplay(display);
    return status;
}
