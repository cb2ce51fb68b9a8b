// The differences dialog's copy of differences to one side: the marks of the rows picked for
// copying and the copy commands. The navigation calls these where a copy step belongs; they do
// nothing until the copy of differences fills them.

#include "compare/ui/diffdlg.h"

void CDiffDlg::ToggleCopyMark(int) {}

void CDiffDlg::ClearCopyMarks(int) {}

void CDiffDlg::MarkAllForCopy(int) {}

void CDiffDlg::OnCopyToLeft() {}

void CDiffDlg::OnCopyToRight() {}
