#pragma once
// The values the Application Options dialog edits: the trace log, the view word's bits of the
// dialog, the line colours, the toolbars with their button masks and the mail settings. Read
// from the registry (sections LogFile and EMail) and the settings (section ViewOptions), edited
// as a copy by the dialog, and stored by OK or, for the view word and the masks, by Defaults.

#include "app/data/commandtables.h"
#include "kqappdata_export.h"

#include <QString>

#include <array>
#include <cstdint>

// The bits of ViewOptions\VIEW the dialog owns; every other bit is kept as it is.
inline constexpr int KQ_VIEW_OPTIONS_DIALOG_BITS =
    static_cast<int>(KQ_VIEW_NAVIGATION_BAR | KQ_VIEW_LEFT_SIDE | KQ_VIEW_RIGHT_SIDE |
                     KQ_VIEW_ALTERNATE_ROWS | KQ_VIEW_GRID_LINES | KQ_VIEW_COMPARISON_BAR |
                     KQ_VIEW_SCRIPT_BAR | KQ_VIEW_SYNC_BAR);
// The line colours (COLORREF, red in the low byte).
inline constexpr std::uint32_t KQ_FIRST_LINES_DEFAULT = 0xFFF9F2;
inline constexpr std::uint32_t KQ_SECOND_LINES_DEFAULT = 0xFFFFFF;

// The view word as the program starts with it: a word that shows neither side (which the
// dialog never stores; a damaged value such as "abc" reads as 0) is the default word.
KQAPPDATA_EXPORT int KQSoundViewWord(int word);
// ViewOptions\VIEW of the settings file, the default written back when missing, made sound.
KQAPPDATA_EXPORT int KQLoadViewWord();

struct KQAPPDATA_EXPORT KQApplicationOptions
{
    bool logEnabled = false;
    QString logFolder;
    bool leftSide = true;
    bool rightSide = true;
    bool gridLines = false;
    bool linesColor = true;
    std::array<bool, KQ_TOOLBAR_COUNT> showToolBar{true, true, true, true};
    std::array<int, KQ_TOOLBAR_COUNT> masks{};
    std::uint32_t firstLines = KQ_FIRST_LINES_DEFAULT;
    std::uint32_t secondLines = KQ_SECOND_LINES_DEFAULT;
    QString smtpServer;
    QString localAddress;
    int smtpPort = 25;
    int smtpSecurity = 0; // 0 STARTTLS when offered, 1 STARTTLS required, 2 TLS from the start
    QString smtpUserName;

    // The stored values (the view word, colours and masks with their defaults written back when
    // missing; the log folder and the mail values are not written).
    static KQApplicationOptions Load();
    // The view word with the dialog's bits set from these values and every other bit of old.
    int ViewWord(int old) const;
    // The mail values of the registry again (Defaults drops unsaved changes).
    void ReloadMail();
    // Defaults: log off, both sides and line colours on, the default colours and masks, and
    // the mail values read again. The toolbars shown and the grid lines are left alone.
    void SetDefaults();
    // Mail can be sent: a server and a local address.
    bool MailConfigured() const { return !smtpServer.isEmpty() && !localAddress.isEmpty(); }

    // What OK stores: the masks, LogFile\ENABLE and PATH, the view word, the colours (only
    // while line colours are on) and the mail values. The values of the settings file are
    // written in one transaction. False when anything was not stored (Load then answers what
    // the files hold).
    bool Store() const;
    // What Defaults stores at once, in one transaction: the default view word's bits and the
    // default masks. False when they were not stored.
    static bool StoreDefaults();
};
