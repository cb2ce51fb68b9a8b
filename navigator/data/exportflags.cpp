/*
 * Converts the export options between a flags word, a set of checked menu command ids and a stored
 * setting. The two item tables tie each qualifier and delimiter command to its code, and the
 * conversions in both directions walk them. Flags pass through normalising on the way from and to
 * the setting, so a read or write there yields one qualifier and one delimiter. The functions keep
 * no state between calls; the caller owns the set of checks and must pass a valid pointer.
 */
#include "navigator/data/exportflags.h"

#include "compare/reports/listexport.h"
#include "core/settings/settings.h"

#include <QString>

#include <array>

namespace {

const QString& Section()
{
    static const QString section = QStringLiteral("ComparProperties");
    return section;
}

const QString& Name()
{
    static const QString name = QStringLiteral("Save As Profile");
    return name;
}

struct Item
{
    int command;
    int bits;
};

constexpr std::array<Item, 3> kQualifiers{{{KQ_EXPORT_CMD_QUOTE, KQ_EXPORT_QUOTE},
                                           {KQ_EXPORT_CMD_APOSTROPHE, KQ_EXPORT_APOSTROPHE},
                                           {KQ_EXPORT_CMD_NO_QUALIFIER, KQ_EXPORT_NO_QUALIFIER}}};
// These codes are not independent bits: 0x60 shares its bits with 0x20 and 0x40, so a delimiter is
// compared as a whole masked value, never tested bit by bit.
constexpr std::array<Item, 4> kDelimiters{{{KQ_EXPORT_CMD_TAB, KQ_EXPORT_TAB},
                                           {KQ_EXPORT_CMD_SEMICOLON, KQ_EXPORT_SEMICOLON},
                                           {KQ_EXPORT_CMD_COMMA, KQ_EXPORT_COMMA},
                                           {KQ_EXPORT_CMD_SPACE, KQ_EXPORT_SPACE}}};

constexpr int kQualifierMask = KQ_EXPORT_QUOTE | KQ_EXPORT_APOSTROPHE | KQ_EXPORT_NO_QUALIFIER;

// The first checked item's bits; none checked: the default item checked again.
template <std::size_t N>
int FirstChecked(const std::array<Item, N>& group, int fallback, QSet<int>* checked)
{
    // Table order decides, not the set's, which has none: with 6205 and 6207 both checked, the tab
    // wins.
    for (const Item& item : group)
        if (checked->contains(item.command))
            return item.bits;
    for (const Item& item : group)
        if (item.command == fallback) {
            checked->insert(item.command);
            return item.bits;
        }
    return 0;
}

} // namespace

bool KQIsExportMenuCommand(int commandId)
{
    // Relies on the ids from 6201 to 6208 staying contiguous.
    return commandId >= KQ_EXPORT_CMD_FIELD_NAMES && commandId <= KQ_EXPORT_CMD_SPACE;
}

int KQNormalizeExportFlags(int flags)
{
    int result = flags & KQ_EXPORT_CAPTIONS;
    const int qualifier = flags & kQualifierMask;
    // Two qualifier bits at once count as invalid: 0x46 holds 0x02 and 0x04, so it falls back to
    // 0x02 and, with the delimiter 0x40 kept, gives 0x42.
    result |= (qualifier == KQ_EXPORT_QUOTE || qualifier == KQ_EXPORT_APOSTROPHE ||
               qualifier == KQ_EXPORT_NO_QUALIFIER)
                  ? qualifier
                  : KQ_EXPORT_QUOTE;
    const int delimiter = flags & KQ_EXPORT_SEPARATOR_MASK;
    result |= (delimiter == KQ_EXPORT_TAB || delimiter == KQ_EXPORT_SEMICOLON ||
               delimiter == KQ_EXPORT_COMMA || delimiter == KQ_EXPORT_SPACE)
                  ? delimiter
                  : KQ_EXPORT_COMMA;
    return result;
}

QSet<int> KQExportMenuChecks(int flags)
{
    QSet<int> checked;
    if (flags & KQ_EXPORT_CAPTIONS)
        checked.insert(KQ_EXPORT_CMD_FIELD_NAMES);
    // Flags that were not normalised can leave a group without a check, as 0x06 equals no single
    // qualifier.
    for (const Item& item : kQualifiers)
        if ((flags & kQualifierMask) == item.bits)
            checked.insert(item.command);
    for (const Item& item : kDelimiters)
        if ((flags & KQ_EXPORT_SEPARATOR_MASK) == item.bits)
            checked.insert(item.command);
    return checked;
}

int KQExportFlagsFromChecks(QSet<int>* checked)
{
    int flags = checked->contains(KQ_EXPORT_CMD_FIELD_NAMES) ? KQ_EXPORT_CAPTIONS : 0;
    flags |= FirstChecked(kQualifiers, KQ_EXPORT_CMD_QUOTE, checked);
    flags |= FirstChecked(kDelimiters, KQ_EXPORT_CMD_COMMA, checked);
    return flags;
}

bool KQChooseExportItem(int commandId, QSet<int>* checked)
{
    // The tables differ in length and so in type; pointers to their first items let one loop serve
    // both.
    for (const auto* group : {kQualifiers.data(), kDelimiters.data()}) {
        const std::size_t n = group == kQualifiers.data() ? kQualifiers.size() : kDelimiters.size();
        bool inGroup = false;
        for (std::size_t i = 0; i < n; ++i)
            inGroup = inGroup || group[i].command == commandId;
        if (!inGroup)
            continue;
        for (std::size_t i = 0; i < n; ++i)
            checked->remove(group[i].command);
        checked->insert(commandId);
        return true;
    }
    return false;
}

int KQReadExportFlagsSetting()
{
    const int stored = KQGetSettingInt(Section(), Name(), KQ_EXPORT_DEFAULT_FLAGS, 1);
    const int flags = KQNormalizeExportFlags(stored);
    // Valid flags come back unchanged and cause no second write.
    if (flags != stored)
        KQSetSettingInt(Section(), Name(), flags);
    return flags;
}

bool KQWriteExportFlagsSetting(int flags)
{
    return KQSetSettingInt(Section(), Name(), KQNormalizeExportFlags(flags));
}
