#pragma once
// Constants the program keeps from its Windows heritage: button ids and message-box styles,
// file creation dispositions, tree insert positions and expand codes, menu flags and text
// ellipsis flags. They keep their Windows values because settings and callers
// compare with them.

#include <cstdint>

namespace kq {

// Button ids returned by KQMessageBox.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Message-box styles: buttons (low 4 bits), icon (bits 4-7), default button (bits 8-11).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_USERICON = 0x80;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// The program's main icon resource; every message box shows it.
inline constexpr unsigned KQ_IDR_MAINFRAME = 128;

// File creation dispositions (KQTraceLog::Begin).
inline constexpr std::uint32_t CREATE_NEW = 1;
inline constexpr std::uint32_t CREATE_ALWAYS = 2;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t OPEN_ALWAYS = 4;
inline constexpr std::uint32_t TRUNCATE_EXISTING = 5;

// Tree insert positions: the insert-after argument of KQTreeModel::InsertItem when it is not an
// item (the staging trees of the object tree loading keep them in an int attribute).
inline constexpr std::int32_t TVI_FIRST = -0x0FFFF;
inline constexpr std::int32_t TVI_LAST = -0x0FFFE;
inline constexpr std::int32_t TVI_SORT = -0x0FFFD;
// Expand codes of KQTreeModel::Expand.
inline constexpr unsigned TVE_COLLAPSE = 0x1;
inline constexpr unsigned TVE_EXPAND = 0x2;
inline constexpr unsigned TVE_TOGGLE = 0x3;

// Menu item flags (CKQMenu::AppendItem, AppendPopup).
inline constexpr unsigned MF_STRING = 0x0;
inline constexpr unsigned MF_ENABLED = 0x0;
inline constexpr unsigned MF_UNCHECKED = 0x0;
inline constexpr unsigned MF_GRAYED = 0x1;
inline constexpr unsigned MF_DISABLED = 0x2;
inline constexpr unsigned MF_CHECKED = 0x8;
inline constexpr unsigned MF_POPUP = 0x10;
inline constexpr unsigned MF_MENUBARBREAK = 0x20;
inline constexpr unsigned MF_MENUBREAK = 0x40;
inline constexpr unsigned MF_OWNERDRAW = 0x100;
inline constexpr unsigned MF_SEPARATOR = 0x800;
// Popup tracking: return the chosen command instead of sending it (CKQMenu::TrackPopup).
inline constexpr unsigned TPM_RETURNCMD = 0x100;

// Text ellipsis flags (CStaticLink).
inline constexpr unsigned DT_PATH_ELLIPSIS = 0x4000;
inline constexpr unsigned DT_END_ELLIPSIS = 0x8000;

} // namespace kq
