/*
 * Reads the pen button words from the config file, mapping the numeric FRONT and BACK values
 * through a fixed word table.
 */
#include "Work/Engine/PenKeyWords.h"

#include "Common.h"
#include "ConfigXML.h"

namespace {

// Values 7-10 write like a pen.
const char* const kPenKeyWords[] = {"anew", "save", "prev", "next", "moue", "pend",
                                    "earh", "pend", "pend", "pend", "pend"};
constexpr int kPenKeyWordCount = (int)(sizeof kPenKeyWords / sizeof kPenKeyWords[0]);

} // namespace

const char* PenKeyWord(int nValue)
{
    // Negative or too-large values give nullptr, which ReadPenKeyWords treats as an invalid pair.
    return nValue >= 0 && nValue < kPenKeyWordCount ? kPenKeyWords[nValue] : nullptr;
}

void ReadPenKeyWords(const wxString& strSection, int nIsDefaultWhenMissing, wxString& strFront,
                     wxString& strBack)
{
    int isDefault = nIsDefaultWhenMissing, front = 0, back = 0;
    CConfigXML cfg;
    // A file that fails to load leaves isDefault at nIsDefaultWhenMissing and both values at 0.
    if (cfg.Load(ZT_CONFIG_FILE)) {
        const wxScopedCharBuffer sec = strSection.utf8_str();
        cfg.GetInt(sec, "ETPANSET", "Is_Default", &isDefault, nIsDefaultWhenMissing);
        cfg.GetInt(sec, "ETPANSET", "FRONT", &front, 0);
        cfg.GetInt(sec, "ETPANSET", "BACK", &back, 0);
    }
    cfg.Close();
    if (isDefault == 1) {
        strFront = "elfc";
        strBack = "elbc";
    } else if (isDefault == 0 && PenKeyWord(front) && PenKeyWord(back)) {
        strFront = PenKeyWord(front);
        strBack = PenKeyWord(back);
    }
    ZTPrintLine("front:%s back:%s", (const char*)strFront.utf8_str(), (const char*)strBack.utf8_str());
}
