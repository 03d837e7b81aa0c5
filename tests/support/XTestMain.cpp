// Entry of the test programs that run on a real X server: one Xvfb with openbox for the
// whole process, the xcb platform, then the tests. Listing the tests needs no server.
#include <gtest/gtest.h>

#include <cstdio>

#include "XServer.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    velquin::test::TXServer server;
    if (!GTEST_FLAG_GET(list_tests)) {
        QString error;
        if (!server.Start(&error)) {
            std::fprintf(stderr, "no X server for the window tests: %s\n", qPrintable(error));
            return 1;
        }
        qputenv("DISPLAY", server.Display().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    return RUN_ALL_TESTS();
}
