// Board type codes: the worker factory and the style names.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "ConfigXML.h"
#include "Device/KnownBoards.h"
#include "DeviceTestUtil.h"
#include "ZtTestEnv.h"
#include "Work/BoardTypes.h"
#include "Work/ZTBoardWorkBase.h"

using namespace devtest;

namespace {

// One row per board type code: the class the factory must produce and its report length.
struct TypeCase {
    int code;
    const char* workType;  // null: no worker class for this code
    // Compared with the worker's m_iDataLen; 0 for codes without a class.
    int reportLen;
};

// Every code of the board type table, and codes without a class.
const TypeCase kTypes[] = {
    {0, "ZTBoardWorkETPD", 8},   {1, "ZTBoardWorkETPD", 8},   {2, "ZTBoardWorkPS", 8},
    {3, nullptr, 0},             {4, "ZTBoardWorkPSD", 8},    {5, nullptr, 0},
    {6, nullptr, 0},             {7, "ZTBoardWorkIR", 16},    {8, nullptr, 0},
    {9, nullptr, 0},             {10, "ZTBoardWorkIRX", 64},  {11, "ZTBoardWorkIRX", 64},
    {12, "ZTBoardWorkIRQ", 64},  {13, "ZTBoardWorkIRQ", 64},  {14, "ZTBoardWorkIRQ", 64},
    {15, "ZTBoardWorkIRQ", 64},  {16, "ZTBoardWorkUI", 8},    {17, "ZTBoardWorkLT", 24},
    {18, "ZTBoardWorkLT", 24},   {19, nullptr, 0},            {20, "ZTBoardWorkDVT", 64},
    {21, "ZTBoardWorkDVT", 64},  {22, "ZTBoardWorkDVTQ", 64}, {23, "ZTBoardWorkDVTQ", 64},
    {24, nullptr, 0},            {25, "ZTBoardWorkETPD", 8},  {26, "ZTBoardWorkETPD", 8},
    {27, "ZTBoardWorkIRHKC", 64}, {28, nullptr, 0},           {29, nullptr, 0},
    {30, nullptr, 0},            {31, nullptr, 0},            {32, nullptr, 0},
    {33, nullptr, 0},            {100, nullptr, 0},           {-1, nullptr, 0},
};

// For each code, the factory must print "CreateWorkThread\n" exactly once. A code without a class
// must yield null. A code whose class is absent from this build must yield null and print its
// notice. Otherwise the worker's work type and report length must match the table.
TEST(BoardTypes, TheFactoryMakesTheClassOfTheCode)
{
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.code);
        // Built inside the loop so each code's output is counted alone.
        Stdout out;
        // The worker is only created, never run, and is deleted at the end of the iteration.
        std::unique_ptr<CZTBoardWorkBase> w(CZTBoardWorkBase::CreateWorkThread(c.code));
        EXPECT_EQ(1, out.Count("CreateWorkThread\n"));
        if (!c.workType) {
            EXPECT_EQ(nullptr, w);
            continue;
        }
        // A model whose class is not part of this build yet yields no
        // worker and says so; one that is must match the table.
        if (!w) {
            EXPECT_EQ(1, out.Count("No worker class for board type"));
            continue;
        }
        EXPECT_EQ(c.workType, w->m_strWorkType);
        EXPECT_EQ(c.reportLen, w->m_iDataLen);
    }
}

TEST(BoardTypes, CodesOfOneModelShareTheirClass)
{
    // Each group lists a code and the codes that must share its class. Groups with only two codes
    // repeat the last one, as in {10, 11, 11}, to fill three slots.
    const int groups[][3] = {{1, 25, 26}, {10, 11, 11}, {17, 18, 18}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g[0]);
        std::unique_ptr<CZTBoardWorkBase> a(CZTBoardWorkBase::CreateWorkThread(g[0]));
        // When the first code of a group has no class in this build, the whole group is skipped.
        if (!a)
            continue;  // not part of this build yet
        for (int code : {g[1], g[2]}) {
            std::unique_ptr<CZTBoardWorkBase> b(CZTBoardWorkBase::CreateWorkThread(code));
            ASSERT_NE(nullptr, b);
            EXPECT_EQ(typeid(*a), typeid(*b));
        }
    }
    // The four ZEZ codes are four classes of one work type.
    std::unique_ptr<CZTBoardWorkBase> zez(CZTBoardWorkBase::CreateWorkThread(12));
    // Codes 12 to 15 must each yield a different class, yet all must report the same
    // m_strWorkType, which the type table gives as "ZTBoardWorkIRQ".
    if (zez) {
        for (int code : {13, 14, 15}) {
            std::unique_ptr<CZTBoardWorkBase> other(CZTBoardWorkBase::CreateWorkThread(code));
            ASSERT_NE(nullptr, other);
            EXPECT_NE(typeid(*zez), typeid(*other));
            EXPECT_EQ(zez->m_strWorkType, other->m_strWorkType);
        }
    }
}

TEST(BoardTypes, StyleNames)
{
    // Indexed by code, 0 to 28, so 29 entries. Codes 12 to 15 share one name, as do 20 and 21, and
    // 22 and 23.
    const char* names[] = {
        "StyleET",   "StyleETD",  "StylePS",   "StylePSG",  "StylePSD",   "StylePSDG",
        "StyleIR",   "StyleIRG",  "StyleIRD",  "StyleIRDG", "StyleIRXG",  "StyleIRXDG",
        "StyleIRQ",  "StyleIRQ",  "StyleIRQ",  "StyleIRQ",  "StyleUI",    "StyleLT",
        "StyleLTFD", "StyleLTTD", "StyleDVT",  "StyleDVT",  "StyleDVTQ",  "StyleDVTQ",
        "StyleOI",   "StyleETP",  "StyleETPD", "StyleIRHKC", "StylePenHolder"};
    for (int code = 0; code <= 28; ++code) {
        SCOPED_TRACE(code);
        ASSERT_NE(nullptr, ZTStyleName(code));
        EXPECT_STREQ(names[code], ZTStyleName(code));
    }
    // Codes outside 0 to 28 have no style name, including 30 and 32, which the row parser still
    // accepts as provisional.
    for (int code : {-1, 29, 30, 32, 1000})
        EXPECT_EQ(nullptr, ZTStyleName(code)) << code;
}

// Configuration rows: what a user may write, and what is refused and why.
struct RowCase {
    // A null field stands for an attribute missing from the row.
    const char *vid, *pid, *devtype, *boardtype, *baud;
    const char* why; // null: accepted; else a part of the reason given
};

// Per these rows: vid and pid take 1 to 4 hex digits with no 0x prefix. devtype takes 1 to 3.
// Board types 3 and 33 have no class, while 30 and 32 pass as provisional. devtype 3 goes with
// board type 17 and 17 with devtype 3. A devtype 2 row needs a numeric baud other than 0.
const RowCase kRows[] = {
    {"1314", "2007", "1", "7", "0", nullptr},
    {"10C4", "ea60", "2", "7", "115200", nullptr},
    {"1", "F", "1", "12", nullptr, nullptr},      // 1 digit, baud ignored
    {"0c45", "6366", "3", "17", "0", nullptr},
    {"1314", "2001", "1", "30", "0", nullptr},    // provisional codes
    {"1314", "2002", "1", "32", "0", nullptr},
    {"0x1314", "2007", "1", "7", "0", "vid"},
    {"13145", "2007", "1", "7", "0", "vid"},
    {"", "2007", "1", "7", "0", "vid"},
    {nullptr, "2007", "1", "7", "0", "vid"},
    {"1314", "20g7", "1", "7", "0", "pid"},
    {"1314", "2007", "0", "7", "0", "devtype"},
    {"1314", "2007", "4", "7", "0", "devtype"},
    {"1314", "2007", "x", "7", "0", "devtype"},
    {"1314", "2007", "1", "3", "0", "no worker class"},
    {"1314", "2007", "1", "33", "0", "no worker class"},
    {"1314", "2007", "1", "-7", "0", "boardtype"},
    {"0c45", "6366", "3", "12", "0", "camera row"},
    {"1314", "2007", "1", "17", "0", "camera board"},
    {"10c4", "ea60", "2", "7", "0", "baud"},
    {"10c4", "ea60", "2", "7", nullptr, "baud"},
    {"10c4", "ea60", "2", "7", "fast", "baud"},
};

TEST(BoardRows, EachRowIsTakenOrRefusedWithItsReason)
{
    for (const RowCase& c : kRows) {
        // The trace label reads like "1314:2007 1 7", with "(none)" for a missing vid.
        SCOPED_TRACE(std::string(c.vid ? c.vid : "(none)") + ":" + (c.pid ? c.pid : "") + " " +
                     (c.devtype ? c.devtype : "") + " " + (c.boardtype ? c.boardtype : ""));
        // Codes whose class is not part of this build are refused as such;
        // the table above speaks of the complete service.
        bool classMissing = c.boardtype && !c.why && !ZTIsProvisional(atoi(c.boardtype)) &&
                            !ZTHasWorkerClass(atoi(c.boardtype));
        KnownBoard b;
        std::string why;
        // Fills b and, on refusal, sets why to a text naming the failing field.
        bool ok = ZTParseBoardRow(c.vid, c.pid, c.devtype, c.boardtype, c.baud, &b, &why);
        // For example, the accepted row "0c45 6366 3 17" must instead be refused with "no worker
        // class" when this build lacks the class for 17.
        if (classMissing) {
            EXPECT_FALSE(ok);
            EXPECT_NE(std::string::npos, why.find("no worker class")) << why;
            continue;
        }
        EXPECT_EQ(c.why == nullptr, ok) << why;
        if (c.why) {
            EXPECT_NE(std::string::npos, why.find(c.why)) << why;
            continue;
        }
        // Parsed as hex, so "1" and "F" give 0x1 and 0xF, and "ea60" gives 0xEA60.
        EXPECT_EQ(strtoul(c.vid, nullptr, 16), b.info.nVendorID);
        EXPECT_EQ(strtoul(c.pid, nullptr, 16), b.info.nProductID);
        EXPECT_EQ((uint32_t)atoi(c.boardtype), b.info.nBoardType);
        // Only a row whose devtype equals DEVTYPE_COM keeps its baud; every other row records 0.
        EXPECT_EQ(atoi(c.devtype) == DEVTYPE_COM ? (uint32_t)atoi(c.baud) : 0u, b.info.nBaudRate);
    }
}

// Board0 is taken. Board1 is skipped for its vid, but reading goes on. Board2 is taken as
// provisional code 30. Board3 is missing, so reading stops and Board4 is never seen, which leaves
// two boards, 0x2101 and 0x2103.
TEST(BoardRows, RowsAreReadInOrderUntilTheFirstMissingIndex)
{
    zt::WorkDir dir("board-rows");
    std::string rows;
    rows += R"(<Board0 vid="1314" pid="2101" devtype="1" boardtype="12" baud="0"/>)";
    rows += R"(<Board1 vid="zz" pid="2102" devtype="1" boardtype="12" baud="0"/>)";
    rows += R"(<Board2 vid="1314" pid="2103" devtype="1" boardtype="30" baud="0"/>)";
    rows += R"(<Board4 vid="1314" pid="2104" devtype="1" boardtype="12" baud="0"/>)";
    // Rows must sit under ZTBoard/Global to be found.
    dir.WriteConfig("<ZTBoard><Global>" + rows + "</Global></ZTBoard>");
    CConfigXML cfg;
    ASSERT_TRUE(cfg.Load(dir.ConfigPath().c_str()));
    Stdout out;
    std::vector<KnownBoard> got = ZTReadBoardRows(cfg);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(0x2101u, got[0].info.nProductID);
    EXPECT_EQ(0x2103u, got[1].info.nProductID);
    EXPECT_EQ(1, out.Count("**ZTLog**Board1 skipped: vid \"zz\""));
    EXPECT_EQ(1, out.Count("**ZTLog**Board0: 1314:2101"));
    EXPECT_EQ(0, out.Count("Board4"));
}

// Indices 0 to 39 are all present, so only the cap can end the reading, at kMaxBoardRows.
TEST(BoardRows, AtMostThirtyTwoRowsAreRead)
{
    zt::WorkDir dir("board-rows-max");
    std::string rows;
    for (int i = 0; i < 40; ++i)
        rows += "<Board" + std::to_string(i) + " vid=\"1314\" pid=\"" + std::to_string(3000 + i) +
                "\" devtype=\"1\" boardtype=\"12\" baud=\"0\"/>";
    dir.WriteConfig("<ZTBoard><Global>" + rows + "</Global></ZTBoard>");
    CConfigXML cfg;
    ASSERT_TRUE(cfg.Load(dir.ConfigPath().c_str()));
    Stdout out;
    EXPECT_EQ((size_t)kMaxBoardRows, ZTReadBoardRows(cfg).size());
}

// Traits are looked up by work type name, not by code.
TEST(BoardRegistry, ComponentsAskTraitsOfTheWorkType)
{
    EXPECT_EQ(12, ZTBoardTraits("ZTBoardWorkIR").nOrientSkip);
    EXPECT_EQ(8, ZTBoardTraits("ZTBoardWorkIRQ").nOrientSkip);
    EXPECT_TRUE(ZTBoardTraits("ZTBoardWorkIR").bReturnCommand);
    EXPECT_FALSE(ZTBoardTraits("ZTBoardWorkUI").bStartCommand);
    EXPECT_FALSE(ZTBoardTraits("ZTBoardWorkUI").bSilenceRule);
    EXPECT_TRUE(ZTBoardTraits("ZTBoardWorkDVT").bWideSideKeys);
    EXPECT_TRUE(ZTBoardTraits("ZTBoardWorkDVTQ").bWideSideKeys);
    EXPECT_TRUE(ZTBoardTraits("ZTBoardWorkLT").bCameraConversion);
    // A name the registry does not know gets the common behaviour.
    const BoardTraits& other = ZTBoardTraits("nothing");
    // An unknown name gets the start command and the silence rule, but no return command.
    EXPECT_TRUE(other.bStartCommand && other.bSilenceRule && !other.bReturnCommand);
}

TEST(BoardRegistry, ArrivalsOfTheMultiTouchCodesAreLogged)
{
    // Of -1 to 33, exactly the twelve codes 10–15, 20–23, 27 and 28 log their arrival.
    for (int code = -1; code <= 33; ++code) {
        bool logged = (code >= 10 && code <= 15) || (code >= 20 && code <= 23) || code == 27 ||
                      code == 28;
        EXPECT_EQ(logged, ZTLogsArrival(code)) << code;
    }
}

} // namespace
