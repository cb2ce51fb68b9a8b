/*
 * Reads, writes, lists and deletes single settings for callers that don't hold a store of their
 * own. Each public function fixes a scope and passes its arguments on; a local KQSettingsStore
 * then opens the file of that scope, chooses the table and runs the SQL. The workspace and
 * connection scopes share one file but use different tables, so equal section and value names
 * don't collide there. Nothing is cached between calls, so a loop over many settings opens the
 * file once per value.
 */
#include "core/settings/settings.h"

#include "core/settings/settingsstore.h"

namespace {

// Even a plain read may create the file and its table, since constructing the store does both when
// they are missing.
int getInt(int scope, const QString& section, const QString& name, int defaultValue, int create)
{
    KQSettingsStore store(scope);
    return store.GetInt(section, name, defaultValue, create);
}

QString getString(int scope, const QString& section, const QString& name,
                  const QString& defaultText, int create)
{
    KQSettingsStore store(scope);
    return store.GetString(section, name, defaultText, create);
}

bool setInt(int scope, const QString& section, const QString& name, int value)
{
    KQSettingsStore store(scope);
    return store.SetInt(section, name, value);
}

bool setString(int scope, const QString& section, const QString& name, const QString& text)
{
    KQSettingsStore store(scope);
    return store.SetString(section, name, text);
}

} // namespace

int KQGetSettingInt(const QString& section, const QString& name, int defaultValue, int create)
{
    return getInt(KQ_SCOPE_APPLICATION, section, name, defaultValue, create);
}

QString KQGetSettingString(const QString& section, const QString& name,
                           const QString& defaultText, int create)
{
    return getString(KQ_SCOPE_APPLICATION, section, name, defaultText, create);
}

bool KQSetSettingInt(const QString& section, const QString& name, int value)
{
    return setInt(KQ_SCOPE_APPLICATION, section, name, value);
}

bool KQSetSettingString(const QString& section, const QString& name, const QString& text)
{
    return setString(KQ_SCOPE_APPLICATION, section, name, text);
}

int KQGetWsSettingInt(const QString& section, const QString& name, int defaultValue, int create)
{
    return getInt(KQ_SCOPE_WORKSPACE, section, name, defaultValue, create);
}

bool KQSetWsSettingInt(const QString& section, const QString& name, int value)
{
    return setInt(KQ_SCOPE_WORKSPACE, section, name, value);
}

int KQGetConSettingInt(const QString& section, const QString& name, int defaultValue, int create)
{
    return getInt(KQ_SCOPE_CONNECTION, section, name, defaultValue, create);
}

QString KQGetConSettingString(const QString& section, const QString& name,
                              const QString& defaultText, int create)
{
    return getString(KQ_SCOPE_CONNECTION, section, name, defaultText, create);
}

bool KQSetConSettingInt(const QString& section, const QString& name, int value)
{
    return setInt(KQ_SCOPE_CONNECTION, section, name, value);
}

bool KQSetConSettingString(const QString& section, const QString& name, const QString& text)
{
    return setString(KQ_SCOPE_CONNECTION, section, name, text);
}

// The test is for null, not for empty: an empty section name passes and matches just the values
// stored under the empty name.
bool KQDeleteConSetting(const QString& section, const QString& name)
{
    if (section.isNull())
        return false;   // a null section would delete every data source's settings
    KQSettingsStore store(KQ_SCOPE_CONNECTION);
    return store.Delete(section, name);
}

int KQListConSettingNames(const QString& section, QStringList* out)
{
    if (!out || section.isNull())
        return 0;
    KQSettingsStore store(KQ_SCOPE_CONNECTION);
    // The null name and value add no condition, so the section alone selects. A long value stored
    // in several rows comes back as one entry, so its name is listed once.
    const int count = store.Select(section, QString(), QString());
    // A failed Select answers 0 and leaves out untouched; below count, GetEntry has an entry for
    // every index.
    for (int i = 0; i < count; ++i)
        out->append(store.GetEntry(static_cast<unsigned>(i))->GetName());
    return count;
}
