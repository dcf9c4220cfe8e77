// Under LeakSanitizer (the sanitizer build runs these programs from the
// tests) the drawing libraries' caches, kept for the life of the process and
// never freed by the toolkit, would be reported as leaks. Only system
// libraries are listed; the programs' own allocations stay checked. Without
// the sanitizer nobody calls this.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n"
           "leak:libX11.so\n"
           "leak:libdbus-1.so\n";
}
