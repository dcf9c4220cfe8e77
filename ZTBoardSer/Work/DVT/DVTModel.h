// The DVT touch frames share one report layout (64-byte reports of 10-byte
// contact records with width and height) and one pipeline; what differs
// between the models is data, one row per model.
#pragma once

// What calibration prints.
enum class DVTOrientLog {
    None,
    Done, // "....return true" when the last point is stored
    Full, // "ONORIENT" per report, each sample and the state at the end
};

// What the read loop prints when it starts.
enum class DVTEntryLog {
    None,
    Named,     // "DVT H Entry"
    TimeLimit, // "ggg:" and the silence limit
};

// How many line ends follow the hex dump of a touch report (0: no dump).
// What OnCommon makes of the first two contacts.
enum class DVTCommon {
    FirstContact,   // contact 0 down drives the pointer; contact 1 ignored
    SoleContact,    // contact 0 down with contact 1 up; anything else lifts
    MidpointOfTwo,  // SoleContact, and both down drive it at their midpoint
};

// What the dual-screen modes do.
enum class DVTDual {
    TwoPointers, // contact 0 the local pointer, contact 1 the peer's
    MultiTouch,  // every contact through the tracker
};

// How the multi-touch path collects a frame.
enum class DVTFrame {
    FixedRecords, // nRecords records of one report are one frame
    Counted,      // a count byte; frames of more than five contacts take
                  // two reports
};

// The line ReadDriverSet prints with the three values.
enum class DVTDriverSetLog { Quenlo, Plain };

struct DVTModel {
    const char* pName;
    int nBoardType;
    const char* pWorkType;

    unsigned char reportId;    // byte 0 of a touch report
    unsigned char keyReportId; // byte 0 of a key report; 0: none
    int nKeyReportLen;         // length of a key report read; 0: none
    int nDownStatus;           // status of a contact that touches

    // Mode command: these bytes, then zeros up to 64.
    unsigned char mode[10];
    int nModeLen;

    DVTEntryLog entryLog;
    int nDumpLineEnds;
    // Silent and failed reads are counted: the mode command is sent again
    // after about two seconds and the board is announced off line after
    // about four and a half.
    bool bSilenceRule;

    DVTCommon common;
    // OnPressT drops points on or beyond the screen edge.
    bool bPressBounds;
    // Contact size of the held-back stroke: (w0 + h0) / 2, divided by
    // nSizeDivisor; with bTwoRecordSize record 1 joins it when byte 11 is 1.
    int nSizeDivisor;
    bool bTwoRecordSize;
    // Pen and mouse words only while the whiteboard software is on line,
    // an eraser starts the software instead while it is off line. Without
    // this the words are always sent and an eraser does both.
    bool bOnlineRules;
    // Outside split mode a latched side key swallows every point until the
    // pointer lifts.
    bool bKeyLatchSwallows;
    // CheckKeyReport runs on every touch report before touch handling.
    bool bKeysOnTouchReports;

    DVTDual dual;
    DVTFrame frame;
    int nRecords;   // FixedRecords: records per frame
    int nCountByte; // Counted: the frame's contact count
    int nSlots;     // pointer slot and touch slots
    // The multi-touch path drops points outside 0..width, 0..height.
    bool bMultiTouchBounds;
    // A lifted pointer contact also sends "ssup".
    bool bSsup;
    // ReportContactSize: v = size * fSizeScale / nReportDivisor.
    double fSizeScale;
    int nReportDivisor;
    // The contact size is reported only for frames of one report.
    bool bSizeOnlySingle;
    // The kind is printed before its word ("****pen****", ...).
    bool bWordLog;

    // Calibration: key reports are samples of side-key calibration, and a
    // touch report is a sample when its byte 2 is not 0 (rather than its
    // contact 0 status).
    bool bOrientByteTwo;
    DVTOrientLog orientLog;
    // Per report: "onfull................" after the multi-touch path, and
    // "oncommon................" after the single-pointer path.
    bool bFullLog;
    bool bCommonLog;
    // Per multi-touch frame the slots' ids, per touch record its fields.
    bool bSlotLog;

    DVTDriverSetLog driverSetLog;
};

extern const DVTModel g_dvtModelDVT;
extern const DVTModel g_dvtModelDVTH;
extern const DVTModel g_dvtModelDVTQ;
extern const DVTModel g_dvtModelDVTQYX;

// Largest number of slots (and contacts per frame) of any model.
const int kDVTMaxSlots = 10;
