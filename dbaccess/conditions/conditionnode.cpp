/*
 * Builds, walks and frees the tree of condition nodes. Each node owns its children through
 * unique_ptr and holds its parent as a plain pointer, so destroying a node frees its whole
 * subtree. The walks and the freeing keep their pending nodes in a vector instead of recursing, so
 * depth costs heap memory and not call stack.
 */
#include "dbaccess/conditions/conditionnode.h"

#include <algorithm>

namespace {

// Stands in for a callback that was not given.
void Identity(KQConditionNode*, void*) {}

} // namespace

KQConditionNode::KQConditionNode() : m_visitCallback(Identity), m_secondCallback(Identity) {}

// Mind the order of the integers: fourth, second, then third after the parent. The values 5, 1, p,
// 2 give m_fourth 5, m_second 1 and m_third 2.
KQConditionNode::KQConditionNode(const QString& name, std::int32_t fourth, std::int32_t second,
                                 KQConditionNode* parent, std::int32_t third, VisitCallback visit,
                                 SecondCallback secondCallback)
    : m_name(name), m_second(second), m_third(third), m_fourth(fourth), m_parent(parent),
      m_visitCallback(visit ? std::move(visit) : VisitCallback(Identity)),
      m_secondCallback(secondCallback ? std::move(secondCallback) : SecondCallback(Identity))
{
}

KQConditionNode::~KQConditionNode()
{
    // Left to the vector's own destructor, the children would be freed recursively, one nested
    // call per level.
    DeleteChildren();
}

KQConditionNode* KQConditionNode::AddChild(const QString& name, std::int32_t fourth,
                                           std::int32_t second, KQConditionNode* parent,
                                           std::int32_t third, VisitCallback visit,
                                           SecondCallback secondCallback)
{
    // Copied when the child is made: a later SetVisitCallback on this node does not reach children
    // it already has.
    if (!visit)
        visit = m_visitCallback;
    if (!secondCallback)
        secondCallback = m_secondCallback;
    m_children.push_back(std::make_unique<KQConditionNode>(
        name, fourth, second, parent, third, std::move(visit), std::move(secondCallback)));
    return m_children.back().get();
}

void KQConditionNode::DeleteChildren()
{
    // Without recursion: every node gives its children up before it goes, so a tree of any
    // depth is freed on a flat list.
    std::vector<std::unique_ptr<KQConditionNode>> pending = std::move(m_children);
    m_children.clear();
    while (!pending.empty()) {
        // Taken out before the push_back below, which may move the vector's storage.
        std::unique_ptr<KQConditionNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& c : node->m_children)
            pending.push_back(std::move(c));
        node->m_children.clear();
    }
}

void KQConditionNode::RemoveChild(KQConditionNode* child)
{
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [child](const auto& c) { return c.get() == child; });
    if (it == m_children.end())
        return;
    // Holds the node past the erase, so its subtree can still be freed.
    const std::unique_ptr<KQConditionNode> gone = std::move(*it);
    m_children.erase(it);
    gone->DeleteChildren();
}

void KQConditionNode::Visit(void* context)
{
    std::vector<KQConditionNode*> pending{this};
    while (!pending.empty()) {
        KQConditionNode* node = pending.back();
        pending.pop_back();
        if (node->m_visitCallback)
            node->m_visitCallback(node, context);
        // Pushed last to first, so children A and B are popped as A, A's subtree, then B.
        for (auto c = node->m_children.rbegin(); c != node->m_children.rend(); ++c)
            pending.push_back(c->get());
    }
}

void KQConditionNode::SetVisitCallback(VisitCallback callback)
{
    m_visitCallback = std::move(callback);
}

int KQConditionNode::CountNodes() const
{
    int n = 0;
    std::vector<const KQConditionNode*> pending{this};
    while (!pending.empty()) {
        const KQConditionNode* node = pending.back();
        pending.pop_back();
        ++n;
        for (const auto& c : node->m_children)
            pending.push_back(c.get());
    }
    return n;
}
