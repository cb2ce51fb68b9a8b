/*
 * Builds, edits and queries a custom schema directly in its XML tree, with no second list to keep
 * in step: each query walks the nodes again from the root. Adding tables and views goes through
 * addObject and listing them through GetObjectNames, and both take their element names from
 * objectKind. A tree without a vschema element is tolerated: edits then do nothing and lookups
 * find nothing.
 */
#include "core/documents/customschema.h"

#include "core/appcontext.h"
#include "core/xml/xmldocument.h"

#include <new>

struct KQCustomSchema::Private
{
    KQXmlDocument document;
    int loaded = 0;
    QString error;
};

namespace {

const QString kVSchema = QStringLiteral("vschema");
const QString kSchema = QStringLiteral("schema");
const QString kName = QStringLiteral("name");
const QString kCatalog = QStringLiteral("catalog");

// A missing name attribute gives an empty string, so GetSchemaNames lists a nameless schema as an
// empty name.
QString nameOf(const KQXmlElement* element)
{
    const KQXmlAttribute* name = element->FindAttribute(kName, 0);
    return name ? name->GetValueText() : QString();
}

// The type check is what makes the callers' static_cast to KQXmlElement valid.
bool isElementNamed(const KQXmlNode* node, const QString& name)
{
    return node->GetType() == KQXmlNode::kElement && node->NameEquals(name, 1);
}

struct ObjectKind
{
    QString container;
    QString item;
};

// Any value but 1 means views here; GetObjectNames turns away values other than 0 and 1
// beforehand.
ObjectKind objectKind(int tables)
{
    if (tables == 1)
        return {QStringLiteral("tables"), QStringLiteral("table")};
    return {QStringLiteral("views"), QStringLiteral("view")};
}

} // namespace

KQCustomSchema::KQCustomSchema() : d(new Private)
{
    KQXmlElement* root = d->document.GetRoot();
    root->AddChild(std::make_unique<KQXmlElement>(root, kVSchema));
}

KQCustomSchema::KQCustomSchema(const QString& path) : d(new Private)
{
    Load(path);
}

// Defined here because unique_ptr needs the complete Private to delete it, and the header only
// declares it.
KQCustomSchema::~KQCustomSchema() = default;

int KQCustomSchema::Load(const QString& path)
{
    d->error.clear();
    try {
        d->loaded = d->document.LoadFile(path);
    } catch (const std::bad_alloc&) {
        // Running out of memory leaves an empty tree, unlike a parse error, after which the part
        // already parsed stays.
        d->document.Clear();
        d->loaded = 0;
        d->error = QStringLiteral("out of memory");
        KQTrace("Custom schema file %s: out of memory\n", qUtf8Printable(path));
        return 0;
    }
    if (!d->loaded) {
        d->error = d->document.GetErrorDescription();
        KQTrace("Custom schema file %s: %s\n", qUtf8Printable(path), qUtf8Printable(d->error));
    }
    return d->loaded;
}

int KQCustomSchema::IsLoaded() const
{
    return d->loaded;
}

QString KQCustomSchema::GetLoadError() const
{
    return d->error;
}

KQXmlElement* KQCustomSchema::GetRoot() const
{
    return d->document.GetRoot();
}

void KQCustomSchema::SetCatalog(const QString& catalog)
{
    KQXmlElement* vschema = GetRoot()->FindElement(kVSchema, 0);
    if (!vschema)
        return;
    // Removed and added again rather than changed in place, which is why the attribute ends up
    // last.
    vschema->RemoveAttribute(vschema->FindAttribute(kCatalog, 0));
    vschema->AddAttribute(kCatalog, catalog);
}

KQXmlElement* KQCustomSchema::AddSchema(const QString& name)
{
    KQXmlElement* vschema = GetRoot()->FindElement(kVSchema, 0);
    if (!vschema)
        return nullptr;
    auto schema = std::make_unique<KQXmlElement>(vschema, kSchema);
    schema->AddAttribute(kName, name);
    // The tree takes ownership with the move; the pointer returned is only borrowed from it.
    return vschema->AddChild(std::move(schema));
}

namespace {

// Creates just the levels that are missing. In an empty document, AddTable("dbo", "Orders") adds
// the schema, its tables element and the table; AddView("dbo", "Open orders") then finds the
// schema and adds only views and the view.
void addObject(KQCustomSchema& document, const QString& schemaName, const QString& objectName,
               int tables)
{
    KQXmlElement* schema = document.FindSchema(schemaName);
    if (!schema)
        schema = document.AddSchema(schemaName);
    if (!schema)
        return;
    const ObjectKind kind = objectKind(tables);
    KQXmlElement* container = schema->FindElement(kind.container, 0);
    if (!container)
        container = schema->AddChild(std::make_unique<KQXmlElement>(schema, kind.container));
    auto item = std::make_unique<KQXmlElement>(container, kind.item);
    // The text node gets its parent's address while item still owns the element; moving the
    // unique_ptr below doesn't change that address.
    item->AddChild(std::make_unique<KQXmlNode>(item.get(), KQXmlNode::kText, objectName));
    container->AddChild(std::move(item));
}

} // namespace

void KQCustomSchema::AddTable(const QString& schema, const QString& table)
{
    addObject(*this, schema, table, 1);
}

void KQCustomSchema::AddView(const QString& schema, const QString& view)
{
    addObject(*this, schema, view, 0);
}

int KQCustomSchema::GetSchemaCount() const
{
    const KQXmlElement* vschema = GetRoot()->FindElement(kVSchema, 0);
    // Counts comments and other nodes too, so it can exceed the number of names from
    // GetSchemaNames and is no index limit for that list.
    return vschema ? vschema->GetChildCount() : 0;
}

void KQCustomSchema::GetSchemaNames(QStringList* out) const
{
    if (!out)
        return;
    out->clear();
    const KQXmlElement* vschema = GetRoot()->FindElement(kVSchema, 0);
    if (!vschema)
        return;
    for (int i = 0; i < vschema->GetChildCount(); ++i) {
        const KQXmlNode* node = vschema->GetChild(i);
        if (isElementNamed(node, kSchema))
            out->append(nameOf(static_cast<const KQXmlElement*>(node)));
    }
}

KQXmlElement* KQCustomSchema::FindSchema(const QString& name) const
{
    const KQXmlElement* vschema = GetRoot()->FindElement(kVSchema, 0);
    if (!vschema)
        return nullptr;
    for (int i = 0; i < vschema->GetChildCount(); ++i) {
        KQXmlNode* node = vschema->GetChild(i);
        if (!isElementNamed(node, kSchema))
            continue;
        // Looks at the attribute itself instead of using nameOf, so that a schema without a name
        // isn't taken for one whose name is empty.
        const KQXmlAttribute* attribute =
            static_cast<const KQXmlElement*>(node)->FindAttribute(kName, 0);
        if (attribute && attribute->GetValueText() == name)
            return static_cast<KQXmlElement*>(node);
    }
    return nullptr;
}

void KQCustomSchema::GetTableNames(const QString& schema, QStringList* out) const
{
    GetObjectNames(schema, out, 1);
}

void KQCustomSchema::GetViewNames(const QString& schema, QStringList* out) const
{
    GetObjectNames(schema, out, 0);
}

void KQCustomSchema::GetObjectNames(const QString& schema, QStringList* out, int tables) const
{
    if (!out || (tables != 0 && tables != 1))
        return;
    // Only the first schema of that name is searched; tables under a later duplicate are not
    // listed.
    const KQXmlElement* schemaElement = FindSchema(schema);
    const ObjectKind kind = objectKind(tables);
    const KQXmlElement* container =
        schemaElement ? schemaElement->FindElement(kind.container, 0) : nullptr;
    // Returns before out is cleared, so a caller that reuses one list has to empty it first, or it
    // takes the previous schema's names for this one's.
    if (!container)
        return;
    out->clear();
    for (int i = 0; i < container->GetChildCount(); ++i) {
        const KQXmlNode* node = container->GetChild(i);
        if (!isElementNamed(node, kind.item))
            continue;
        QString text;
        KQXmlGetElementText(static_cast<const KQXmlElement*>(node), text);
        out->append(text);
    }
}

int KQCustomSchema::SaveToFile(const QString& path)
{
    try {
        // The root is a nameless holder, so its children are written and not the root itself.
        return d->document.SaveChildren(GetRoot(), path, true);
    } catch (const std::bad_alloc&) {
        // Reported like any other failed save; GetLoadError() still speaks of the last Load only.
        return 0;
    }
}
