/*
 * Builds, edits and searches the in-memory XML tree. Elements hold their children and attributes
 * through unique_ptr, so erasing an entry destroys it and, for an element, the whole subtree below
 * it. A parent passed to a constructor is only a back pointer; ownership starts in AddChild or
 * AddAttribute, which point the node at its new owner. The lookups return raw pointers that are
 * valid only as long as the owning element keeps the entry.
 */
#include "core/xml/xmlnode.h"

#include <algorithm>

KQXmlNode::KQXmlNode(KQXmlElement* parent, int type, const QString& text)
    : m_type(type), m_parent(parent)
{
    m_name.Assign(text);
}

KQXmlNode::~KQXmlNode() = default;

KQXmlAttribute::KQXmlAttribute() : KQXmlNode(nullptr, kAttribute, QString())
{
    // The base class starts at 0, which for an attribute means a string value, so the state
    // without a value must be set here.
    m_valueKind = -1;
}

KQXmlAttribute::KQXmlAttribute(const QString& name, const QString& value)
    : KQXmlNode(nullptr, kAttribute, name)
{
    SetValue(value);
}

void KQXmlAttribute::SetValue(const QString& value)
{
    m_value.Assign(value);
    m_valueKind = 0;
}

void KQXmlAttribute::SetIntValue(int value)
{
    m_value.Empty();
    m_intValue = value;
    m_valueKind = 1;
}

QString KQXmlAttribute::GetValueText() const
{
    if (m_valueKind == 1)
        return QString::number(m_intValue);
    return m_value.GetText();
}

int KQXmlAttribute::GetIntValue() const
{
    // SetValue leaves m_intValue as it was, so the kind check stops a number from an earlier
    // SetIntValue showing through.
    return m_valueKind == 0 ? 0 : m_intValue;
}

KQXmlElement::KQXmlElement() : KQXmlNode(nullptr, kElement, QString()) {}

KQXmlElement::KQXmlElement(KQXmlElement* parent, const QString& name)
    : KQXmlNode(parent, kElement, name)
{
}

KQXmlElement::~KQXmlElement() = default;

KQXmlNode* KQXmlElement::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount())
        return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

KQXmlNode* KQXmlElement::AddChild(std::unique_ptr<KQXmlNode> node)
{
    if (!node)
        return nullptr;
    node->SetParent(this);
    m_children.push_back(std::move(node));
    return m_children.back().get();
}

void KQXmlElement::DeleteChildren()
{
    m_children.clear();
}

int KQXmlElement::RemoveChildAt(int index)
{
    if (index < 0 || index >= GetChildCount())
        return 0;
    // Later children move down by one, so a loop that removes while counting up must not advance
    // after a removal.
    m_children.erase(m_children.begin() + index);
    return 1;
}

KQXmlElement* KQXmlElement::FindElement(const QString& path, int caseSensitive) const
{
    const KQXmlString fullPath(path);
    KQXmlString field;
    if (fullPath.GetField(&field, 0, QLatin1Char('\\'))->IsEmpty())
        return nullptr;
    const KQXmlElement* current = this;
    KQXmlElement* result = nullptr;
    for (int n = 0; !fullPath.GetField(&field, n, QLatin1Char('\\'))->IsEmpty(); ++n) {
        // Cleared for each name, so only the last one decides the result: for "a\b" with a found
        // but no b under it, the answer is null, not a. The walk ends at the first field that
        // comes back empty.
        result = nullptr;
        for (const auto& child : current->m_children) {
            if (child->GetType() == kElement && child->NameEquals(field.GetText(), caseSensitive)) {
                result = static_cast<KQXmlElement*>(child.get());
                break;
            }
        }
        if (result)
            current = result;
    }
    return result;
}

KQXmlAttribute* KQXmlElement::GetAttribute(int index) const
{
    if (index < 0 || index >= GetAttributeCount())
        return nullptr;
    return m_attributes[static_cast<size_t>(index)].get();
}

KQXmlAttribute* KQXmlElement::AddAttribute(const QString& name, const QString& value)
{
    return AddAttribute(std::make_unique<KQXmlAttribute>(name, value));
}

KQXmlAttribute* KQXmlElement::AddAttribute(std::unique_ptr<KQXmlAttribute> attribute)
{
    if (!attribute)
        return nullptr;
    attribute->SetParent(this);
    m_attributes.push_back(std::move(attribute));
    return m_attributes.back().get();
}

int KQXmlElement::RemoveAttributeAt(int index)
{
    if (index < 0 || index >= GetAttributeCount())
        return 0;
    m_attributes.erase(m_attributes.begin() + index);
    return 1;
}

int KQXmlElement::RemoveAttribute(KQXmlAttribute* attribute)
{
    if (!attribute)
        return 0;
    // Compares addresses without dereferencing the argument, so another element's attribute simply
    // yields 0. After a successful removal the caller's pointer dangles.
    const auto it = std::find_if(m_attributes.begin(), m_attributes.end(),
                                 [attribute](const auto& a) { return a.get() == attribute; });
    if (it == m_attributes.end())
        return 0;
    m_attributes.erase(it);
    return 1;
}

void KQXmlElement::DeleteAttributes()
{
    m_attributes.clear();
}

KQXmlAttribute* KQXmlElement::FindAttribute(const QString& name, int caseSensitive) const
{
    if (name.isEmpty())
        return nullptr;
    for (const auto& attribute : m_attributes) {
        if (attribute->NameEquals(name, caseSensitive))
            return attribute.get();
    }
    return nullptr;
}

void KQXmlGetElementText(const KQXmlElement* element, QString& out)
{
    out.clear();
    if (!element)
        return;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const KQXmlNode* child = element->GetChild(i);
        // CDATA has its own node type and is left out: text x, CDATA y and text z give "xz".
        if (child->GetType() == KQXmlNode::kText)
            out += child->GetText();
    }
}
