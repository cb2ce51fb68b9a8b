// The binary condition file on any bytes: loading never crashes or hangs, and a file that loads
// is saved and loaded again into the same tree (every name and attribute, in the same places).

#include "dbaccess/conditions/conditionnode.h"
#include "fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// The tree as text: every node's name (as UTF-16 units) and attributes, indented by depth.
QString Dump(const KQConditionNode& root)
{
    QString out;
    std::vector<std::pair<const KQConditionNode*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        out += QString(depth, QLatin1Char(' '));
        for (const QChar c : node->m_name)
            out += QString::number(c.unicode(), 16) + QLatin1Char('.');
        out += QStringLiteral(" %1 %2 %3 %4\n")
                   .arg(node->m_first)
                   .arg(node->m_second)
                   .arg(node->m_third)
                   .arg(node->m_fourth);
        const auto& children = node->GetChildren();
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            pending.emplace_back(c->get(), depth + 1);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    KQ_FUZZ_CHECK(folder.isValid(), QStringLiteral("no temporary folder"));
    const QString input = folder.filePath(QStringLiteral("in.cst"));
    const QString saved = folder.filePath(QStringLiteral("saved.cst"));
    {
        QFile file(input);
        KQ_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                          file.write(KQFuzzBytes(data, size)) == qint64(size),
                      QStringLiteral("the input cannot be written"));
    }
    KQConditionNode first;
    if (first.LoadFromFile(input) != 1)
        return 0;
    KQ_FUZZ_CHECK(first.SaveToFile(saved) == 1, QStringLiteral("a loaded tree cannot be saved"));
    KQConditionNode second;
    QString why;
    KQ_FUZZ_CHECK(second.LoadFromFile(saved, &why) == 1,
                  QStringLiteral("a saved tree does not load: ") + why);
    KQ_FUZZ_CHECK(Dump(first) == Dump(second),
                  QStringLiteral("saved and loaded again:\n") + Dump(first) +
                      QStringLiteral("---\n") + Dump(second));
    return 0;
}
