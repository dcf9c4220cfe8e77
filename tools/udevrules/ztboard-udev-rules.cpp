// Prints udev rules that give the logged-in user (the "uaccess" tag) the
// device nodes of the boards the service opens: the built-in frames with
// --builtin, otherwise the Board<n> rows of a configuration file. Rows are
// judged by the service's own parser, so a row the service would skip gets
// no rule either, and nothing but validated hexadecimal ids reaches a rule.
//
//   ztboard-udev-rules --builtin
//   ztboard-udev-rules [config.xml]     (default: <working directory>/Config/config.xml)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml2.h>

#include "ConfigXML.h"
#include "Device/KnownBoards.h"

namespace {

const char* kUsage =
    "usage: ztboard-udev-rules --builtin\n"
    "       ztboard-udev-rules [CONFIG]   (default: the working directory's Config/config.xml)\n";

// The node each device type is opened through: hidapi's hidraw node, the
// serial bridge's tty, the camera's video node.
const char* Subsystem(uint32_t devType)
{
    switch (devType) {
    case DEVTYPE_HID: return "hidraw";
    case DEVTYPE_COM: return "tty";
    case DEVTYPE_CAMERA: return "video4linux";
    }
    return nullptr;
}

void PrintRule(const DeviceInfo& d)
{
    if (!Subsystem(d.nDevType))
        return;
    printf("SUBSYSTEM==\"%s\", ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", "
           "TAG+=\"uaccess\"\n",
           Subsystem(d.nDevType), d.nVendorID, d.nProductID);
}

// 0 when every rule reached the output (a full disk must not leave a
// silently shortened rules file), 1 otherwise.
int Flushed()
{
    if (fflush(stdout) == 0 && !ferror(stdout))
        return 0;
    fprintf(stderr, "ztboard-udev-rules: cannot write the rules\n");
    return 1;
}

using Ids = std::pair<uint32_t, uint32_t>;

Ids IdsOf(const DeviceInfo& d) { return {d.nVendorID, d.nProductID}; }

int PrintBuiltin()
{
    printf("# Boards built into the service: the logged-in user may open them.\n");
    for (const KnownBoard& b : ZTBuiltinBoards())
        PrintRule(b.info);
    return Flushed();
}

std::string DefaultConfig()
{
    const char* env = getenv("ZTBOARD_WORKDIR");
    return std::string(env && *env ? env : ZT_DEFAULT_WORKDIR) + "/" ZT_CONFIG_FILE;
}

// A row's reason quotes its text: control characters would end the comment
// line and could start a rule of the file's writer.
std::string OneLine(std::string s)
{
    for (char& c : s)
        if ((unsigned char)c < 0x20 || c == 0x7f)
            c = '?';
    return s;
}

// One row: a rule, or a comment saying why it has none (also on stderr, for
// the person running the tool).
void PrintRow(const std::string& name, const tinyxml2::XMLElement* e, std::set<Ids>* pSeen)
{
    KnownBoard b;
    std::string why;
    if (!ZTParseBoardRow(e->Attribute("vid"), e->Attribute("pid"), e->Attribute("devtype"),
                         e->Attribute("boardtype"), e->Attribute("baud"), &b, &why)) {
        why = OneLine(why);
        printf("# %s skipped: %s\n", name.c_str(), why.c_str());
        fprintf(stderr, "ztboard-udev-rules: %s skipped: %s\n", name.c_str(), why.c_str());
        return;
    }
    if (!pSeen->insert(IdsOf(b.info)).second) {
        printf("# %s: %04x:%04x has a rule already\n", name.c_str(), b.info.nVendorID,
               b.info.nProductID);
        return;
    }
    printf("# %s\n", name.c_str());
    PrintRule(b.info);
}

int PrintRows(const std::string& path)
{
    CConfigXML cfg;
    if (!cfg.Load(path.c_str())) {
        fprintf(stderr, "ztboard-udev-rules: cannot read %s\n", path.c_str());
        return 1;
    }
    // The service lets a built-in board win over a row with its ids, and
    // the built-in rules cover those already.
    std::set<Ids> seen;
    for (const KnownBoard& b : ZTBuiltinBoards())
        seen.insert(IdsOf(b.info));
    printf("# Boards of the Board<n> rows of %s\n", OneLine(path).c_str());
    printf("# (made by ztboard-udev-rules; run it again after changing the rows)\n");
    for (int i = 0; i < kMaxBoardRows; ++i) {
        std::string name = "Board" + std::to_string(i);
        const tinyxml2::XMLElement* e = cfg.FindElement("Global", name.c_str());
        if (!e)
            break;
        PrintRow(name, e, &seen);
    }
    return Flushed();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && argv[1][0] == '-' && strcmp(argv[1], "--builtin") != 0)) {
        bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
        fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : 64;
    }
    if (argc == 2 && strcmp(argv[1], "--builtin") == 0)
        return PrintBuiltin();
    return PrintRows(argc == 2 ? argv[1] : DefaultConfig());
}
