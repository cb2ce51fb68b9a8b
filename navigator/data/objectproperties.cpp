/*
 * Fills a grid with the catalog's details of one table, view or procedure. KQLoadObjectProperties
 * empties the list, opens a catalog kind scope and hands over to one loader per tab. A loader
 * inserts the captions of its item class, reads the catalog into items and adds rows from them.
 * The loaders for columns, indexes and foreign keys also collect each item's detail rows, and
 * AddAttributeColumns widens the finished list with them. A failed read passes through Failure to
 * become a status, on which the entry point drops the rows.
 */
#include "navigator/data/objectproperties.h"

#include "compare/jobs/listrows.h"
#include "compare/schema/schemareaders.h"
#include "compare/splittext.h"
#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/lists/rowmark.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/listrows.h"

#include <exception>
#include <utility>
#include <vector>

namespace {

// The static is built on first use, so it does not depend on the initialisation order of other
// files. The setter assigns through the returned reference; an empty function means that no hook
// is set.
std::function<void(int)>& LoadHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// The item class of the tab gives the list its captions.
void InsertColumns(const KQPropertyItem& item, KQGridData* list)
{
    KQInsertItemListColumns(item, list, nullptr, nullptr);
}

// A failed read: the reason to show unless the reader showed it, and whether the session went.
KQPropertiesLoadResult Failure(const KQTableInfo& descriptor, const QString& unshown)
{
    KQPropertiesLoadResult result;
    result.error = unshown;
    // The probe decides just the status. The text is kept either way, and stays empty when the
    // reader gave none.
    result.status = KQConnectionLostByProbe(descriptor.m_connection)
                        ? KQPropertiesLoadResult::Lost
                        : KQPropertiesLoadResult::Failed;
    return result;
}

// The captions of an item that holds every attribute, in the order the comparison shows them.
QStringList CaptionsOf(const std::vector<KQDetailRow>& rows)
{
    QStringList captions;
    for (const KQDetailRow& row : rows)
        captions << row.caption;
    return captions;
}

// Fills a sample item with a placeholder and lets AttributeRows list it, so the order is taken
// from the comparison and not written down twice. The "x" never reaches the list, as only the
// captions are used. A caption that this sample does not produce still gets its column, but after
// the ordered ones.
QStringList ColumnAttributeOrder()
{
    KQColumnItem all;
    for (QString* text :
         {&all.m_nativeType, &all.m_collation, &all.m_characterSet, &all.m_comment,
          &all.m_generated, &all.m_generationExpression, &all.m_identity, &all.m_identityOptions,
          &all.m_onUpdate, &all.m_members, &all.m_timePrecision, &all.m_checks, &all.m_invisible,
          &all.m_versioning})
        *text = QStringLiteral("x");
    return CaptionsOf(all.AttributeRows(all, KQComparisonOptions()));
}

QStringList IndexPartOrder()
{
    KQIndexItem all;
    all.m_included = true;
    for (QString* text : {&all.m_kind, &all.m_prefixLength, &all.m_collation, &all.m_nulls,
                          &all.m_nullsNotDistinct, &all.m_deferrable, &all.m_ignored})
        *text = QStringLiteral("x");
    return CaptionsOf(all.PartRows(all, KQComparisonOptions()));
}

// Only three texts are filled in; a caption that comes from another field of a real key is placed
// after these.
QStringList ForeignKeyAttributeOrder()
{
    KQForeignKeyItem all;
    all.m_deferrable = all.m_match = all.m_deleteColumns = QStringLiteral("x");
    return CaptionsOf(all.AttributeRows(all, KQComparisonOptions()));
}

// Adds a column to the list for each attribute caption the rows' items hold (rows: each list
// row's captions and texts, as the comparison's detail rows show the item against itself), in
// the comparison's order (order; a caption it lacks comes last), and the texts into the rows.
void AddAttributeColumns(const std::vector<std::vector<KQDetailRow>>& rows,
                         const QStringList& order, KQGridData* list)
{
    // The captions of all rows, each once, in the order first met.
    QStringList held;
    for (const auto& row : rows)
        for (const KQDetailRow& attribute : row)
            if (!held.contains(attribute.caption))
                held << attribute.caption;
    if (held.isEmpty())
        return;
    QStringList captions;
    // Follows order, not the order of discovery: with held = (B, A) and order = (A, C, B),
    // captions becomes (A, B). C gets no column because no row holds it.
    for (const QString& caption : order)
        if (held.contains(caption))
            captions << caption;
    for (const QString& caption : held)
        if (!captions.contains(caption))
            captions << caption;
    // Taken before the inserts, so it is the number of fixed columns and the cell index at which
    // the attribute texts must begin.
    const int first = static_cast<int>(list->columns.size());
    for (const QString& caption : captions)
        list->InsertColumn(-1, caption, Qt::AlignLeft, 80);
    // Entry r of rows belongs to list row r by position alone. The caller must therefore start
    // from an empty list and add one row for each entry, in the same order.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        KQRow* row = list->store.GetRow(static_cast<int>(r));
        if (!row)
            continue;
        QStringList cells;
        row->GetCells(&cells);
        // A row may have fewer cells than there are fixed columns. With 5 columns and 3 cells, two
        // empty cells are added, so that the first attribute lands at index 5 and not under a
        // fixed caption.
        while (cells.size() < first)
            cells << QString();
        // Each caption gives one cell, empty if the row lacks it; skipping it would move the later
        // texts one column to the left. If a row holds a caption twice, the last text wins.
        for (const QString& caption : captions) {
            QString text;
            for (const KQDetailRow& attribute : rows[r])
                if (attribute.caption == caption)
                    text = attribute.left;
            cells << text;
        }
        row->SetCells(&cells);
    }
}

KQPropertiesLoadResult LoadColumns(const KQTableInfo& descriptor, KQGridData* list)
{
    // The captions go in before the read, so they are still there when the read fails.
    InsertColumns(KQColumnItem(), list);
    KQColumnArray columns;
    // This reader has no error parameter, hence the fixed text; the other loaders pass on what
    // their reader wrote.
    if (KQGetColumnProperties(descriptor.m_connection, descriptor.m_name, &columns) != 1)
        return Failure(descriptor, QString::fromLatin1(KQ_FIELDS_READ_ERROR));
    // Must come before the loop, because the list rows and the attributes both take their order
    // from this array.
    columns.SortColumns(descriptor.m_sortMode, false);
    std::vector<std::vector<KQDetailRow>> attributes;
    for (int i = 0; i < columns.GetSize(); ++i) {
        const KQColumnItem* column = columns.GetAt(i);
        // A column that is not enabled is left out of both the list and attributes. With a, b, c
        // and b disabled, a and c are entries 0 and 1 in both; pushing b's attributes would put
        // them beside c.
        if (descriptor.GetFieldEnabled(column->m_columnName) == 1) {
            KQListAddColumnRow(list, column, 0);
            attributes.push_back(column->AttributeRows(*column, KQComparisonOptions()));
        }
    }
    AddAttributeColumns(attributes, ColumnAttributeOrder(), list);
    return {};
}

KQPropertiesLoadResult LoadPrimaryKeys(const KQTableInfo& descriptor, KQGridData* list)
{
    InsertColumns(KQPrimaryKeyItem(), list);
    KQPrimaryKeyArray keys;
    QString error;
    if (KQGetPrimaryKeyProperties(descriptor.m_connection, descriptor.m_name, &keys, &error) != 1)
        return Failure(descriptor, error);
    for (int i = 0; i < keys.GetSize(); ++i)
        KQListAddPrimaryKeyRow(list, keys.GetAt(i), 0);
    return {};
}

KQPropertiesLoadResult LoadIndexes(const KQTableInfo& descriptor, KQGridData* list)
{
    InsertColumns(KQIndexItem(), list);
    KQIndexArray indexes;
    QString error;
    if (KQGetIndexProperties(descriptor.m_connection, descriptor.m_name, &indexes, 0, &error) != 1)
        return Failure(descriptor, error);
    std::vector<std::vector<KQDetailRow>> parts;
    for (int i = 0; i < indexes.GetSize(); ++i) {
        KQAddIndexRowToList(list, indexes.GetAt(i), 0);
        // Pushed right after the list row, with no condition in between, to keep the pairing by
        // position that AddAttributeColumns needs.
        parts.push_back(indexes.GetAt(i)->PartRows(*indexes.GetAt(i), KQComparisonOptions()));
    }
    AddAttributeColumns(parts, IndexPartOrder(), list);
    return {};
}

KQPropertiesLoadResult LoadForeignKeys(const KQTableInfo& descriptor, KQGridData* list)
{
    InsertColumns(KQForeignKeyItem(), list);
    KQForeignKeyArray keys;
    QString error;
    if (KQGetForeignKeyProperties(descriptor.m_connection, descriptor.m_name, &keys, &error) != 1)
        return Failure(descriptor, error);
    std::vector<std::vector<KQDetailRow>> attributes;
    for (int i = 0; i < keys.GetSize(); ++i) {
        KQAddForeignKeyRowToList(list, keys.GetAt(i), 0);
        attributes.push_back(keys.GetAt(i)->AttributeRows(*keys.GetAt(i), KQComparisonOptions()));
    }
    AddAttributeColumns(attributes, ForeignKeyAttributeOrder(), list);
    return {};
}

KQPropertiesLoadResult LoadProcedure(const KQTableInfo& descriptor, KQGridData* list)
{
    KQTrace("Fill StoreProcedure List\n");
    // Used twice: its class gives the captions, then the reader fills it with the body.
    KQProcedureItem item;
    InsertColumns(item, list);
    QString error;
    if (KQGetProcedureProperties(descriptor.m_connection, descriptor.m_name, &item, &error) != 1) {
        // Puts a text where the reader left none, so a failed procedure read always has a reason
        // to trace and return.
        if (error.isEmpty())
            error = QStringLiteral("The store procedure body could not be read");
        KQTrace("KQFillStoreProcedureList: Error: '%s'\n", error.toUtf8().constData());
        return Failure(descriptor, error);
    }
    QStringList lines;
    KQSplitText(item.m_body, &lines, QStringLiteral("\r\n"));
    for (const QString& line : lines)
        KQAddTextRowToList(list, line, KQ_MARK_PROPERTY_WHITE);
    return {};
}

} // namespace

// A tab that is not named for a kind clears the pane. A new tab therefore needs a case here as
// well as in the switch of KQLoadObjectProperties.
KQPropertiesShow KQObjectPropertiesShowRule(int kind, int tab)
{
    switch (kind) {
    case KQ_OBJ_TABLE:
    case KQ_OBJ_VIRTUALTABLE:
        return tab == KQ_TAB_STRUCTURE || tab == KQ_TAB_PRIMARY_KEYS || tab == KQ_TAB_INDEXES ||
                       tab == KQ_TAB_FOREIGN_KEYS
                   ? KQPropertiesShow::Load
                   : KQPropertiesShow::Clear;
    case KQ_OBJ_VIEW:
        return tab == KQ_TAB_STRUCTURE ? KQPropertiesShow::Load : KQPropertiesShow::Clear;
    case KQ_OBJ_PROCEDURE:
        return tab == KQ_TAB_PROCEDURE ? KQPropertiesShow::Load : KQPropertiesShow::Clear;
    default:
        return KQPropertiesShow::Clear;
    }
}

// The kinds do not follow the tab order (tab 3 gives 10, tab 4 gives 9), so they cannot be
// computed from the tab.
int KQObjectPropertiesListKind(int tab)
{
    switch (tab) {
    case KQ_TAB_STRUCTURE:
        return 8;
    case KQ_TAB_PRIMARY_KEYS:
        return 10;
    case KQ_TAB_INDEXES:
        return 9;
    case KQ_TAB_FOREIGN_KEYS:
        return 11;
    case KQ_TAB_PROCEDURE:
        return 13;
    default:
        return 0;
    }
}

KQPropertiesLoadResult KQLoadObjectProperties(const KQTableInfo& descriptor, int tab,
                                              KQGridData* list)
{
    // Starts as Loaded, which is also the answer for a null list, where nothing is read.
    KQPropertiesLoadResult result;
    if (!list)
        return result;
    // Cleared before anything can fail, so the content of the previous object never remains.
    list->store.Clear();
    list->columns.clear();
    try {
        // Inside the try block, so that an exception from the hook ends as Broken, just like one
        // from a loader.
        if (LoadHook())
            LoadHook()(tab);
        // The readers take a virtual table's columns from its definition.
        const KQCatalogKindScope kind(descriptor.m_connection, descriptor.GetKind());
        // The scope object lives to the end of the try block and so covers whichever loader runs.
        switch (tab) {
        case KQ_TAB_STRUCTURE:
            result = LoadColumns(descriptor, list);
            break;
        case KQ_TAB_PRIMARY_KEYS:
            result = LoadPrimaryKeys(descriptor, list);
            break;
        case KQ_TAB_INDEXES:
            result = LoadIndexes(descriptor, list);
            break;
        case KQ_TAB_FOREIGN_KEYS:
            result = LoadForeignKeys(descriptor, list);
            break;
        case KQ_TAB_PROCEDURE:
            result = LoadProcedure(descriptor, list);
            break;
        // An unknown tab is no error: the list stays empty and the status Loaded.
        default:
            break;
        }
    } catch (const std::exception& e) {
        // The loader threw before result was assigned, so result.error is still empty and the
        // exception's text goes to the trace only.
        KQTrace("Load Object Properties: Exception '%s'\n", e.what());
        result.status = KQPropertiesLoadResult::Broken;
    } catch (...) {
        KQTrace("Load Object Properties: Exception\n");
        result.status = KQPropertiesLoadResult::Broken;
    }
    // Rows may have been added before an exception; they are removed so that a partial list is not
    // taken for the whole. The columns stay.
    if (result.status != KQPropertiesLoadResult::Loaded)
        list->store.Clear();
    return result;
}

void KQSetObjectPropertiesLoadHook(std::function<void(int tab)> hook)
{
    // An empty function removes the hook.
    LoadHook() = std::move(hook);
}
