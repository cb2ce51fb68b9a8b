#pragma once
// What the record grids take from the program's options: the two row colours and, for record
// rows, the comparison flags. The main window fills it from the view and comparison options;
// the grids read it and never reach into the main window.

#include "core/options/comparisonoptions.h"
#include "kqcontrols_export.h"

#include <QColor>

struct KQCONTROLS_EXPORT KQGridViewOptions
{
    // "EvenBkColor" (stored as 0xFFF9F2, red in the low byte) and "NoEvenBkColor"; both white
    // when alternating row colours are off.
    QColor evenRowColour = QColor(242, 249, 255);
    QColor oddRowColour = QColor(255, 255, 255);
    // The program's list colour (0xFFF9F2): the background of the comparison result lists, and
    // of the package tree lists while listColourOn (alternating row colours) is set.
    QColor listColour = QColor(242, 249, 255);
    bool listColourOn = true;
    // Case-sensitive comparison of record-row cells, by the list's kind: table structure (0),
    // primary key (1), index (2), table data and query results (4, 6).
    bool caseStructure = false;
    bool casePrimaryKey = false;
    bool caseIndex = false;
    bool caseData = false;
    // Data options: leading / trailing white space does not count as a difference.
    bool ignoreLeadingSpace = false;
    bool ignoreTrailingSpace = false;
    // "Ignore distinctions of the [Null] and EMPTY values": a NULL against an empty text is
    // equal, as the data comparison counts it.
    bool nullIsEmpty = false;

    // The flags above from the program's comparison options.
    void TakeComparisonFlags(const KQComparisonOptions& options);
};

// The program-wide options every grid uses unless it was given its own.
KQCONTROLS_EXPORT KQGridViewOptions KQGetGridViewOptions();
KQCONTROLS_EXPORT void KQSetGridViewOptions(const KQGridViewOptions& options);
