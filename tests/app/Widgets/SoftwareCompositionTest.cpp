// Which OpenGL renderers draw on the processor, by the names they give, and a
// window that draws plainly, which composes nothing through OpenGL.

#include "app/Widgets/SoftwareComposition.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(SoftwareComposition, KnowsTheRenderersThatDrawOnTheProcessor)
{
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "softpipe", true },
        { "Mesa DRI swrast", true },
        { "Software Rasterizer", true },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false },
        { "", false },
    };
    for (const auto& each : cases)
        EXPECT_EQ(isSoftwareRenderer(each.renderer), each.software) << each.renderer;
}

TEST(SoftwareComposition, APlainWindowComposesNothing)
{
    QWidget window;
    EXPECT_FALSE(composesInSoftware(&window)); // not made yet
    window.resize(200, 100);
    window.show();
    EXPECT_FALSE(composesInSoftware(&window));
    EXPECT_FALSE(composesInSoftware(nullptr));
}
