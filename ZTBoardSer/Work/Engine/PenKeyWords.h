// The words a pen's front and back buttons send, from the ETPANSET row of a
// worker's section: "elfc" and "elbc" when Is_Default is 1, else the words
// the row's FRONT and BACK values choose. Every pen-carrying board (the ET
// pens, the UI board, the camera pens) reads the same row the same way.
#pragma once

#include <wx/string.h>

// nIsDefaultWhenMissing is what a section without the row means. A row that
// is neither the defaults nor a valid pair leaves the words as they were.
// Prints the words the worker goes on with.
void ReadPenKeyWords(const wxString& strSection, int nIsDefaultWhenMissing, wxString& strFront,
                     wxString& strBack);

// The word of a FRONT or BACK value, or nullptr outside the table.
const char* PenKeyWord(int nValue);
