// What the programs the service starts share with it: its working directory,
// its message catalogues and its way of printing diagnostics.
#pragma once
#include <wx/app.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/string.h>

#include <cstdio>
#include <cstdlib>

namespace zttool {

// The service starts these programs with its own working directory and
// environment, so both resolve "Config/config.xml" and "LANG" alike.
inline wxString WorkDir()
{
    const char* env = getenv("ZTBOARD_WORKDIR");
    return wxString::FromUTF8(env && *env ? env : ZT_DEFAULT_WORKDIR);
}

// Loads the program's catalogue the way the service loads its own: the
// system language first, then the English fallback.
inline wxLocale* LoadCatalogue(const char* domain)
{
    wxLocale* loc = new wxLocale();
    loc->Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT);
    wxLocale::AddCatalogLookupPathPrefix("LANG");
    loc->AddCatalog(domain);
    if (!loc->IsLoaded(domain))
        loc->AddCatalog(wxString("en_US/") + domain);
    return loc;
}

// One line on standard output, flushed at once: the service's log (which
// inherits this stream) keeps the programs' lines in order with its own.
inline void PrintLine(const char* prog, const wxString& text)
{
    printf("%s: %s\n", prog, (const char*)text.utf8_str());
    fflush(stdout);
}

// Nobody may have to click a dialog away: the framework's messages and
// failed checks go to standard output.
class CStdoutLog : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override
    {
        printf("%s\n", (const char*)msg.utf8_str());
        fflush(stdout);
    }
};

inline void PrintingAssertHandler(const wxString& file, int line, const wxString& func,
                                  const wxString& cond, const wxString& msg)
{
    printf("assertion %s failed in %s (%s:%d) %s\n", (const char*)cond.utf8_str(),
           (const char*)func.utf8_str(), (const char*)file.utf8_str(), line,
           (const char*)msg.utf8_str());
    fflush(stdout);
}

inline void InstallQuietLog()
{
    delete wxLog::SetActiveTarget(new CStdoutLog);
    wxSetAssertHandler(PrintingAssertHandler);
}

} // namespace zttool
