// The calibration program puts its targets where the service's conversion
// expects the points of every grid size it knows, on any screen.
#include <gtest/gtest.h>

#include <memory>

#include "OrientTargets.h"
#include "Pointer/Conversion.h"

namespace {

// One grid size together with the screen it is laid out on.
struct Case {
    int points, w, h;
};

class Targets : public ::testing::TestWithParam<Case> {};

TEST_P(Targets, MatchTheConversion)
{
    const Case c = GetParam();
    // The service's conversion lays out its points after being given the screen size and point
    // count. CalcTargets fills m_pos, and each point's coordinates, cut to int, must equal the
    // calibration program's target with the same index.
    std::unique_ptr<CConversionBase> conv(CreateConversion("ZTBoardWorkIRQ", "coordinate"));
    conv->m_nScreenWidth = c.w;
    conv->m_nScreenHeight = c.h;
    conv->m_DotNum = c.points;
    conv->CalcTargets();
    std::vector<OrientTarget> t = OrientTargets(c.points, c.w, c.h);
    ASSERT_EQ((size_t)c.points, t.size());
    for (int k = 0; k < c.points; ++k) {
        EXPECT_EQ((int)conv->m_pos[k][0], t[(size_t)k].x) << "point " << k;
        EXPECT_EQ((int)conv->m_pos[k][1], t[(size_t)k].y) << "point " << k;
    }
}

// Grid sizes 4, 9, 12, 20 and 25 on a 1920×1080 screen, plus three other screen sizes, so targets
// are checked against screen proportions as well as point count.
INSTANTIATE_TEST_SUITE_P(EveryGrid, Targets,
                         ::testing::Values(Case{4, 1920, 1080}, Case{9, 1920, 1080}, Case{12, 1920, 1080},
                                           Case{20, 1920, 1080}, Case{25, 1920, 1080}, Case{9, 1024, 768},
                                           Case{20, 1366, 768}, Case{25, 3840, 2160}));

} // namespace
