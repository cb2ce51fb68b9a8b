#pragma once
// The nodes of a parsed or built XML tree. An element owns its children and attributes; a node
// added to an element belongs to it from then on.

#include "core/xml/xmlstring.h"
#include "kqcore_export.h"

#include <QString>

#include <memory>
#include <type_traits>
#include <vector>

class KQXmlElement;

class KQCORE_EXPORT KQXmlNode
{
public:
    enum Type {
        kUntyped = -1,
        kAttribute = 0,
        kCData = 1,
        kComment = 2,
        kElement = 3,
        kMarkup = 4,         // "<!" ... ">", DOCTYPE included
        kText = 5,
        kProcessingInstruction = 6,
    };

    // A CDATA, comment, markup, text or processing-instruction node holding text. The node is
    // not added to the parent; KQXmlElement::AddChild does that.
    KQXmlNode(KQXmlElement* parent, int type, const QString& text);
    virtual ~KQXmlNode();
    KQXmlNode(const KQXmlNode&) = delete;
    KQXmlNode& operator=(const KQXmlNode&) = delete;

    int GetType() const { return m_type; }
    KQXmlElement* GetParent() const { return m_parent; }
    void SetParent(KQXmlElement* parent) { m_parent = parent; }

    // The element or attribute name; for the other kinds the node's text.
    const QString& GetName() const { return m_name.GetText(); }
    const QString& GetText() const { return m_name.GetText(); }
    void SetName(const QString& name) { m_name.Assign(name); }
    // KQXmlString::Equals on the name.
    int NameEquals(const QString& name, int caseSensitive) const
    {
        return m_name.Equals(name, caseSensitive);
    }

    // Attributes: 0 string, 1 integer, -1 no value; 0 for every other node.
    int GetValueKind() const { return m_valueKind; }

protected:
    KQXmlString m_name;
    int m_type = kUntyped;
    KQXmlElement* m_parent = nullptr;
    int m_valueKind = 0;
};

class KQCORE_EXPORT KQXmlAttribute : public KQXmlNode
{
public:
    KQXmlAttribute();   // no name, no value
    KQXmlAttribute(const QString& name, const QString& value);

    void SetValue(const QString& value);
    void SetIntValue(int value);
    // The string value, the integer as "%d", or "" when there is no value.
    QString GetValueText() const;
    // The integer value; 0 for a string value.
    int GetIntValue() const;

private:
    KQXmlString m_value;
    int m_intValue = 0;
};

class KQCORE_EXPORT KQXmlElement : public KQXmlNode
{
public:
    // A nameless element without parent: the root of a document.
    KQXmlElement();
    // The element is not added to the parent; AddChild does that.
    KQXmlElement(KQXmlElement* parent, const QString& name);
    ~KQXmlElement() override;

    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    KQXmlNode* GetChild(int index) const;
    // Makes this element the node's parent and owner and appends it. Returns the node.
    KQXmlNode* AddChild(std::unique_ptr<KQXmlNode> node);
    template <class T>
        requires(std::is_base_of_v<KQXmlNode, T> && !std::is_same_v<T, KQXmlNode>)
    T* AddChild(std::unique_ptr<T> node)
    {
        return static_cast<T*>(AddChild(std::unique_ptr<KQXmlNode>(std::move(node))));
    }
    void DeleteChildren();
    // Destroys the child at index with everything under it; 0 when there is no such child.
    int RemoveChildAt(int index);

    // Walks the backslash-separated path from this element: for each name, the first element
    // child of the current element with that name becomes current. A name without a match is
    // passed over (the current element stays), so "workspace\name" also finds a name child
    // of this element. The result is the element found for the last name, or null.
    KQXmlElement* FindElement(const QString& path, int caseSensitive) const;

    int GetAttributeCount() const { return static_cast<int>(m_attributes.size()); }
    KQXmlAttribute* GetAttribute(int index) const;
    // Appends a string attribute (no check for an existing one of the same name).
    KQXmlAttribute* AddAttribute(const QString& name, const QString& value);
    KQXmlAttribute* AddAttribute(std::unique_ptr<KQXmlAttribute> attribute);
    int RemoveAttributeAt(int index);
    // 0 when the attribute is null or not one of this element's.
    int RemoveAttribute(KQXmlAttribute* attribute);
    void DeleteAttributes();
    // The first attribute with that name; null for an empty name or none.
    KQXmlAttribute* FindAttribute(const QString& name, int caseSensitive) const;

private:
    std::vector<std::unique_ptr<KQXmlNode>> m_children;
    std::vector<std::unique_ptr<KQXmlAttribute>> m_attributes;
};

// Empties out, then appends the text of every text child of the element in order (other
// children are passed over). Nothing for a null element.
KQCORE_EXPORT void KQXmlGetElementText(const KQXmlElement* element, QString& out);
