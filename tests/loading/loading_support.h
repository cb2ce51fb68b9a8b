#pragma once
// What the object tree loading tests share: staging trees as text, the nodes of a path, and a
// status pane service that records what the direct loaders show.

#include "core/statuspane.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/tree/treehelpers.h"

#include <QString>
#include <QStringList>

#include <string>

namespace loadtest {

// "name image data" per node (data = fourth attribute - 64) with the place ("S" sorted, "L"
// last), indented by depth, below node.
inline void DumpNodesInto(const KQConditionNode* node, int depth, std::string& out)
{
    for (const auto& c : node->GetChildren()) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
        out += c->m_name.toStdString() + " " + std::to_string(c->m_second) + " " +
               std::to_string(c->m_fourth - KQ_TREE_DATA_OFFSET) + " " +
               (c->m_third == kq::TVI_SORT   ? "S"
                : c->m_third == kq::TVI_LAST ? "L"
                                             : "?") +
               "\n";
        DumpNodesInto(c.get(), depth + 1, out);
    }
}

inline std::string DumpNodes(const KQConditionNode* node)
{
    std::string out;
    DumpNodesInto(node, 0, out);
    return out;
}

// The child of the node with that name; null when none.
inline KQConditionNode* Child(const KQConditionNode* node, const QString& name)
{
    if (!node)
        return nullptr;
    for (const auto& c : node->GetChildren())
        if (c->m_name == name)
            return c.get();
    return nullptr;
}

// The names of the node's children, in order.
inline QStringList Names(const KQConditionNode* node)
{
    QStringList out;
    if (node)
        for (const auto& c : node->GetChildren())
            out << c->m_name;
    return out;
}

// The children as "name:image:data".
inline QStringList Fields(const KQConditionNode* node)
{
    QStringList out;
    if (node)
        for (const auto& c : node->GetChildren())
            out << QStringLiteral("%1:%2:%3")
                       .arg(c->m_name)
                       .arg(c->m_second)
                       .arg(c->m_fourth - KQ_TREE_DATA_OFFSET);
    return out;
}

class RecordingPanes : public KQStatusPaneService
{
public:
    RecordingPanes() { m_previous = KQSetStatusPaneService(this); }
    ~RecordingPanes() override { KQSetStatusPaneService(m_previous); }
    RecordingPanes(const RecordingPanes&) = delete;
    RecordingPanes& operator=(const RecordingPanes&) = delete;

    void SetPaneText(int pane, const QString& text) override
    {
        calls << QStringLiteral("text %1 %2").arg(pane).arg(text);
    }
    void SetPaneIcon(int pane, int objectKind) override
    {
        calls << QStringLiteral("icon %1 %2").arg(pane).arg(objectKind);
    }
    int GetActiveSide() override { return side; }

    int side = 1;
    QStringList calls;

private:
    KQStatusPaneService* m_previous = nullptr;
};

} // namespace loadtest
