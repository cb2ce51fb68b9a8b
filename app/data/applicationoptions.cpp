/*
 * Moves the Application Options values between the registry, the settings file and a plain struct.
 * Load fills the struct, replacing an unusable view word, port or security mode with its default.
 * The dialog changes the copy, and Store writes it back: the settings values as one batch, then
 * the registry values one by one. The view word is shared with other parts of the program, so
 * writers clear and set the dialog's bits and keep the rest.
 */
#include "app/data/applicationoptions.h"

#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "platform/registry.h"

namespace {

const QString kView = QString::fromLatin1(KQ_VIEW_SECTION);
const QString kViewKey = QString::fromLatin1(KQ_VIEW_KEY);
const QString kLog = QStringLiteral("LogFile");
const QString kMail = QStringLiteral("EMail");
const QString kFirst = QStringLiteral("EvenBkColor");
const QString kSecond = QStringLiteral("NoEvenBkColor");

// Indexed by toolbar number: navigation, comparison, script, sync. Load and ViewWord both rely on
// this order; an entry left out would be 0, and its toolbar would read as hidden.
constexpr std::array<unsigned, KQ_TOOLBAR_COUNT> kToolBarBits = {
    KQ_VIEW_NAVIGATION_BAR, KQ_VIEW_COMPARISON_BAR, KQ_VIEW_SCRIPT_BAR, KQ_VIEW_SYNC_BAR};

QString MaskKey(int toolbar)
{
    return QString::fromLatin1(KQToolBar(toolbar).profileKey);
}

bool Bit(int word, unsigned bit)
{
    return (word & static_cast<int>(bit)) != 0;
}

// The Options dialog's defaults of the masks: the comparison toolbar without its last button.
int DefaultMask(int toolbar)
{
    // 511 sets the nine lowest bits. This default serves SetDefaults and StoreDefaults; Load falls
    // back to profileDefault, for the comparison toolbar too.
    return toolbar == KQ_TOOLBAR_COMPARISON ? 511 : KQToolBar(toolbar).profileDefault;
}

} // namespace

// One side bit is enough to keep the word as it is. Without one the whole word is replaced, so its
// other bits are lost too.
int KQSoundViewWord(int word)
{
    const int sides = static_cast<int>(KQ_VIEW_LEFT_SIDE | KQ_VIEW_RIGHT_SIDE);
    return (word & sides) != 0 ? word : KQ_VIEW_DEFAULT;
}

// The sound word is only returned: a stored word that shows neither side stays in the file until
// something writes the view word.
int KQLoadViewWord()
{
    return KQSoundViewWord(KQGetSettingInt(kView, kViewKey, KQ_VIEW_DEFAULT, 1));
}

KQApplicationOptions KQApplicationOptions::Load()
{
    KQApplicationOptions o;
    // The last argument 0 reads without storing the default, while the 1 of the settings reads
    // writes a missing value back.
    o.logEnabled = KQGetRegDword(kLog, QStringLiteral("ENABLE"), 0, 0) != 0;
    o.logFolder = KQGetRegString(kLog, QStringLiteral("PATH"), QString(), 0);
    const int view = KQLoadViewWord();
    o.leftSide = Bit(view, KQ_VIEW_LEFT_SIDE);
    o.rightSide = Bit(view, KQ_VIEW_RIGHT_SIDE);
    o.gridLines = Bit(view, KQ_VIEW_GRID_LINES);
    o.linesColor = Bit(view, KQ_VIEW_ALTERNATE_ROWS);
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t) {
        const auto i = static_cast<std::size_t>(t);
        o.showToolBar[i] = Bit(view, kToolBarBits[i]);
        o.masks[i] = KQGetSettingInt(kView, MaskKey(t), KQToolBar(t).profileDefault, 1);
    }
    o.firstLines = static_cast<std::uint32_t>(
        KQGetSettingInt(kView, kFirst, static_cast<int>(KQ_FIRST_LINES_DEFAULT), 1));
    o.secondLines = static_cast<std::uint32_t>(
        KQGetSettingInt(kView, kSecond, static_cast<int>(KQ_SECOND_LINES_DEFAULT), 1));
    o.ReloadMail();
    return o;
}

void KQApplicationOptions::ReloadMail()
{
    smtpServer = KQGetRegString(kMail, QStringLiteral("SMTPServerName"), QString(), 0);
    localAddress = KQGetRegString(kMail, QStringLiteral("LocalEmailAddress"), QString(), 0);
    // The range is tested while the value is still unsigned, so a huge number cannot turn negative
    // in the cast. A stored 0 or 70000 gives port 25, 587 is kept.
    const std::uint32_t port = KQGetRegDword(kMail, QStringLiteral("SMTPPort"), 25, 0);
    smtpPort = port >= 1 && port <= 65535 ? static_cast<int>(port) : 25;
    const std::uint32_t security = KQGetRegDword(kMail, QStringLiteral("SMTPSecurity"), 0, 0);
    smtpSecurity = security <= 2 ? static_cast<int>(security) : 0;
    smtpUserName = KQGetRegString(kMail, QStringLiteral("SMTPUserName"), QString(), 0);
}

// The dialog's bits are cleared from old before the new ones are added; otherwise an option
// switched off would keep its old bit.
int KQApplicationOptions::ViewWord(int old) const
{
    unsigned bits = 0;
    if (leftSide)
        bits |= KQ_VIEW_LEFT_SIDE;
    if (rightSide)
        bits |= KQ_VIEW_RIGHT_SIDE;
    if (linesColor)
        bits |= KQ_VIEW_ALTERNATE_ROWS;
    if (gridLines)
        bits |= KQ_VIEW_GRID_LINES;
    for (std::size_t t = 0; t < kToolBarBits.size(); ++t)
        if (showToolBar[t])
            bits |= kToolBarBits[t];
    return (old & ~KQ_VIEW_OPTIONS_DIALOG_BITS) | static_cast<int>(bits);
}

// Changes this copy only; logFolder keeps its value. The default colours reach the settings file
// through Store, as StoreDefaults does not write them.
void KQApplicationOptions::SetDefaults()
{
    logEnabled = false;
    leftSide = rightSide = linesColor = true;
    firstLines = KQ_FIRST_LINES_DEFAULT;
    secondLines = KQ_SECOND_LINES_DEFAULT;
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t)
        masks[static_cast<std::size_t>(t)] = DefaultMask(t);
    ReloadMail();
}

bool KQApplicationOptions::Store() const
{
    KQSettingsStore store(KQ_SCOPE_APPLICATION);
    const bool view = store.WriteBatch([&] {
        bool ok = true;
        // With ok on the left of &&, the first failed write skips the remaining ones and the batch
        // gets false.
        for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t)
            ok = ok && store.SetInt(kView, MaskKey(t), masks[static_cast<std::size_t>(t)]);
        // The word is read again inside the batch, so bits outside the dialog that changed since
        // Load are kept.
        ok = ok
            && store.SetInt(kView, kViewKey,
                            ViewWord(store.GetInt(kView, kViewKey, KQ_VIEW_DEFAULT, 0)));
        if (linesColor)
            ok = ok && store.SetInt(kView, kFirst, static_cast<int>(firstLines))
                && store.SetInt(kView, kSecond, static_cast<int>(secondLines));
        return ok;
    });
    bool ok = view;
    // Here the write stands on the left of &&, so each registry value is still attempted after an
    // earlier failure, and one failure is enough to answer false.
    ok = KQSetRegDword(kLog, QStringLiteral("ENABLE"), logEnabled ? 1 : 0) && ok;
    ok = KQSetRegString(kLog, QStringLiteral("PATH"), logFolder) && ok;
    ok = KQSetRegString(kMail, QStringLiteral("SMTPServerName"), smtpServer) && ok;
    ok = KQSetRegString(kMail, QStringLiteral("LocalEmailAddress"), localAddress) && ok;
    ok = KQSetRegDword(kMail, QStringLiteral("SMTPPort"), static_cast<std::uint32_t>(smtpPort))
        && ok;
    ok = KQSetRegDword(kMail, QStringLiteral("SMTPSecurity"),
                       static_cast<std::uint32_t>(smtpSecurity))
        && ok;
    ok = KQSetRegString(kMail, QStringLiteral("SMTPUserName"), smtpUserName) && ok;
    return ok;
}

bool KQApplicationOptions::StoreDefaults()
{
    KQSettingsStore store(KQ_SCOPE_APPLICATION);
    return store.WriteBatch([&] {
        const int old = store.GetInt(kView, kViewKey, KQ_VIEW_DEFAULT, 0);
        bool ok = store.SetInt(kView, kViewKey,
                               (old & ~KQ_VIEW_OPTIONS_DIALOG_BITS) | KQ_VIEW_DEFAULT);
        for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t)
            ok = ok && store.SetInt(kView, MaskKey(t), DefaultMask(t));
        return ok;
    });
}
