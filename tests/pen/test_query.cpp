// What the model query's answer makes of a provisional code: the family
// byte picks pen (ET) or pressure (PS) boards, the hand byte whether the
// board has keys and, for code 32, the ETP or ETPD model.
#include <gtest/gtest.h>

#include <memory>

#include "Device/DeviceBase.h"
#include "Work/BoardTypes.h"
#include "Work/ZTBoardWorkBase.h"

namespace {

struct QueryCase {
    int code;
    unsigned char family, hand;
    bool ok;
    int resolved;
    bool hadHand;
};

const QueryCase kQuery[] = {
    // Pen family bytes with both kinds of hand byte.
    {30, 0xE5, 0xEF, true, 0, false}, {30, 0xE6, 0xED, true, 0, true},  {30, 0xE8, 0xDD, true, 0, false},
    {31, 0xE9, 0xCE, true, 1, true},  {31, 0xEA, 0xDA, true, 1, false}, {31, 0xEC, 0xCC, true, 1, true},
    // The pressure family.
    {30, 0xC8, 0xCA, true, 2, true},  {31, 0xC8, 0xEF, true, 4, false},
    // Code 32 takes its model from the hand byte; other hand bytes leave it
    // provisional (no worker class).
    {32, 0xE5, 0x55, true, 25, true}, {32, 0xE5, 0x5F, true, 25, false}, {32, 0xE5, 0xA5, true, 26, true},
    {32, 0xE5, 0xAF, true, 26, false}, {32, 0xE5, 0xEF, true, 32, false},
    // Unknown bytes: asked again.
    {30, 0x12, 0xEF, false, 30, false}, {31, 0xE5, 0x12, false, 1, false},
};

TEST(ModelQuery, TheAnswerResolvesTheProvisionalCode)
{
    for (const QueryCase& c : kQuery) {
        SCOPED_TRACE(testing::Message() << c.code << " " << std::hex << (int)c.family << " " << (int)c.hand);
        int code = c.code;
        bool hand = false;
        EXPECT_EQ(c.ok, ZTResolveBoardType(c.code, c.family, c.hand, &code, &hand));
        EXPECT_EQ(c.resolved, code);
        if (c.ok) {
            EXPECT_EQ(c.hadHand, hand);
        }
        // Every resolved code has its worker; a code left provisional none.
        std::unique_ptr<CZTBoardWorkBase> w(CZTBoardWorkBase::CreateWorkThread(code));
        EXPECT_EQ(!ZTIsProvisional(code), w != nullptr);
    }
}

} // namespace
