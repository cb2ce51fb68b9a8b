#pragma once
// The check every window picture gets: whether what the window shows can be read and reached.
// SaveScreenshot runs it on the widget it saves, whether or not pictures are saved, and fails
// the test for each finding (ADD_FAILURE) with the window's class, the state and the widget's
// object path. The rules:
//   columns   a visible horizontal header section narrower than its text (with its sort
//             indicator), unless it is its view's stretching last section or lies wholly out of
//             sight;
//   reach     a visible button, tool button, check box, radio button, label, line edit or text
//             box that lies partly outside its window or a parent that clips it (a scroll
//             area's contents excepted: they scroll), or, at the window's default size, a
//             toolbar button hidden behind the bar's extension arrow;
//   texts     at the window's default size, a label, button or tab text wider than its widget
//             (a text the code shortened with "..." fits, so it passes);
//   labels    two labels of the window whose texts, drawn whole where their alignment puts them,
//             overlap each other, or a label's text that runs past the window's edge (a label
//             that shortens its text with "..." on purpose excepted);
//   cells     in a window whose purpose is to show values (kValueWindows in windowaudit.cpp), a
//             list cell in sight whose text is wider than its column (unless the cell shows it
//             whole in its tooltip);
//   placement a message box, or a dialog without a title bar (which the user cannot move
//             aside), that does not lie centred over the window it belongs to (its parent's
//             window, or, without one, the active window), within the screen; any other dialog
//             of a window whose middle lies outside that window;
//   title     at the window's default size, a window narrower than its title needs in a title
//             bar (the bold form of the application's font, with room for the bar's icon and
//             buttons).
// Known exceptions, each with its reason, are listed in windowaudit.cpp.

#include <QString>
#include <QStringList>

class QWidget;

namespace kqtest {

enum class AuditRule
{
    Columns,
    Reach,
    Texts,
    Labels,
    Cells,
    Placement,
    Title
};

// How the test sized the window it shows.
enum class WindowSize {
    // The size the window gave itself (its template, stored placement or the user's): every
    // rule applies.
    Default,
    // The test made the window smaller or larger than that on purpose: the rules that hold only
    // at the default size (a toolbar's hidden buttons, cut texts) are left out.
    SetByTest,
};

// The findings of the rules on the widget and its children, one line each, after the known
// exceptions; window names the window in the exceptions and messages (default: the widget's
// class name).
QStringList AuditWindow(QWidget* widget, const QString& state, const QString& window = {},
                        WindowSize size = WindowSize::Default);

// AuditWindow, each finding reported as a failure of the running test.
void CheckWindow(QWidget* widget, const QString& state, const QString& window = {},
                 WindowSize size = WindowSize::Default);

} // namespace kqtest
