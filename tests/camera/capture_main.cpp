// The simulated camera needs the umockdev preload, and the vision is a
// wxThread: re-execute under the preload, then start the toolkit's base.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "BoardSim.h"

int main(int argc, char** argv)
{
    zt::sim::ZTSimEnsurePreload(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // No application and no display: the toolkit's base is enough.
    wxApp::SetInitializerFunction(nullptr);
    wxInitializer wx;
    if (!wx.IsOk())
        return 1;
    return RUN_ALL_TESTS();
}
