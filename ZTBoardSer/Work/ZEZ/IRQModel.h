// The multi-touch infrared frames share one report format and one pipeline;
// what differs between the models is data, one row per model.
#pragma once

// What the read loop prints when it starts and per report.
enum class IRQEntryLog {
    None,
    Named,   // "**Quenlo**<work type>::Entry()"
    HexDump, // "irqh entry", then every report byte by byte
    Line,    // the model's own line (pEntryLine)
};

// How a report carries its contacts.
enum class IRQLayout {
    Records, // six 10-byte records from byte 1 (status 7 touching)
    Single,  // one contact: status in byte 1 (1 touching), X in bytes 2-3,
             // Y in bytes 4-5; no size. Turned into record 0 of the
             // family's layout as soon as it is read.
};

// What drives the two pointers in dual-full mode.
enum class IRQFullMode {
    Tracker,  // every contact through the tracker, the first the pointer
    BoundIds, // records 0 and 1 only, each pointer bound to the frame's
              // contact id
};

// How many contact records of a report the multi-touch path reads.
enum class IRQRecordSource {
    PointCount, // the number the hot-plug watcher set (4 or 6)
    AllRecords, // all six
    FrameCount, // the frame's contact count byte; frames of more than six
                // contacts span several reports
};

// What size-report mode hands to the settings tool at the third sample.
enum class IRQSizeReport {
    Size,        // the stroke size
    ScaledFifth, // the classification value (printed), divided by 5
    Value,       // the classification value
};

// The line ReadDriverSet prints with the three values.
enum class IRQDriverSetLog { None, Quenlo, Plain, ZTLog };

struct IRQModel {
    const char* pName;
    int nBoardType;

    // Start command: the first four bytes of a 64-byte report, the rest zero.
    unsigned char start[4];
    bool bStartAsFeature; // SendFeature instead of WriteRaw

    IRQEntryLog entryLog;
    // Record 0 statuses 0x0A..0x0D are pen-tray keys.
    bool bPenTray;
    // OnCommon with two contacts drives the pointer at their midpoint, and a
    // second contact in any other state than 0 or 7 releases it.
    bool bTwoContactCommon;
    // OnPressT drops points on or beyond the screen edge.
    bool bPressBounds;
    // The stroke size adds record 1's width and height when it touches.
    bool bTwoRecordSize;

    // OnPressT classification: v = trunc(scale * size); pen v < VALUE1,
    // mouse v <= VALUE2, eraser otherwise.
    double fClassifyScale;
    // Pen and mouse words only while the whiteboard software is on line, and
    // an eraser starts the software instead while it is off line. Without
    // this the words are always sent and an eraser does both.
    bool bOnlineRules;
    IRQSizeReport sizeReport;

    // ReportContactSize: pen when penScale * a < VALUE1, eraser when
    // eraserScale * a > VALUE2, mouse otherwise.
    double fPenScale;
    double fEraserScale;

    IRQRecordSource records;
    int nCountByte; // FrameCount: byte offset of the frame's contact count
    int nSlots;     // touch slots; slot 0 is the local pointer
    // OnMultiTouch accepts points on the screen edge (0 <= x <= width)
    // rather than strictly inside it.
    bool bInclusiveArea;
    // Only the first contact of the frame may take the free pointer slot,
    // rather than the first one no touch slot holds.
    bool bSlot0FirstOnly;
    bool bOrientLog; // "....return true" when a calibration completes

    // ReadDriverSet when the file cannot be loaded.
    int nDefaultValue1;
    int nDefaultValue2;
    int nDefaultGesture;
    IRQDriverSetLog driverSetLog;

    // The rest has the family's usual value unless a row says otherwise.

    // Settings section (the models of one work type share settings and
    // calibration).
    const char* pWorkType = "ZTBoardWorkIRQ";
    const char* pEntryLine = nullptr; // IRQEntryLog::Line
    // Byte 0 every report must carry; -1: not examined.
    int nReportId = -1;
    // Length of a report; reads of any other length are dropped.
    int nReportLen = 64;
    IRQLayout layout = IRQLayout::Records;
    // Reports carry the contact size: without it there is nothing to
    // classify strokes or report sizes by, and both stay off.
    bool bContactSize = true;
    // The classification value is compared with VALUE1/VALUE2 times this.
    int nCompareFactor = 1;
    // "iPressVal:" and the classification value at the third sample.
    bool bLogPressValue = false;
    // In the dual modes every sample presses at once, unclassified.
    bool bDualUnclassified = false;
    // The side-key test tries contact 1 when contact 0 misses every key.
    bool bKeyFromContact1 = false;
    IRQFullMode fullMode = IRQFullMode::Tracker;
    // "ssup" when the pointer's contact ends in dual-full mode.
    bool bPointerEndWord = true;
    // "OnReleaseT" / "OnReleaseS" printed by each release.
    bool bLogReleases = false;
};

extern const IRQModel g_irqModelZEZ;
extern const IRQModel g_irqModelIRQT;
extern const IRQModel g_irqModelIRQH;
extern const IRQModel g_irqModelIRQ16;
extern const IRQModel g_irqModelIRX;
extern const IRQModel g_irqModelIRHKC;

// Largest number of touch slots of any model.
const int kIRQMaxSlots = 16;
