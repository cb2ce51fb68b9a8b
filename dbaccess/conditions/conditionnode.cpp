#include "dbaccess/conditions/conditionnode.h"

#include <algorithm>

namespace {

void Identity(KQConditionNode*, void*) {}

} // namespace

KQConditionNode::KQConditionNode() : m_visitCallback(Identity), m_secondCallback(Identity) {}

KQConditionNode::KQConditionNode(const QString& name, std::int32_t fourth, std::int32_t second,
                                 KQConditionNode* parent, std::int32_t third, VisitCallback visit,
                                 SecondCallback secondCallback)
    : m_name(name), m_second(second), m_third(third), m_fourth(fourth), m_parent(parent),
      m_visitCallback(visit ? std::move(visit) : VisitCallback(Identity)),
      m_secondCallback(secondCallback ? std::move(secondCallback) : SecondCallback(Identity))
{
}

KQConditionNode::~KQConditionNode() = default;

KQConditionNode* KQConditionNode::AddChild(const QString& name, std::int32_t fourth,
                                           std::int32_t second, KQConditionNode* parent,
                                           std::int32_t third, VisitCallback visit,
                                           SecondCallback secondCallback)
{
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
    m_children.clear();
}

void KQConditionNode::RemoveChild(KQConditionNode* child)
{
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [child](const auto& c) { return c.get() == child; });
    if (it != m_children.end())
        m_children.erase(it);
}

void KQConditionNode::Visit(void* context)
{
    if (m_visitCallback)
        m_visitCallback(this, context);
    for (const auto& c : m_children)
        c->Visit(context);
}

void KQConditionNode::SetVisitCallback(VisitCallback callback)
{
    m_visitCallback = std::move(callback);
}

int KQConditionNode::CountNodes() const
{
    int n = 1;
    for (const auto& c : m_children)
        n += c->CountNodes();
    return n;
}
