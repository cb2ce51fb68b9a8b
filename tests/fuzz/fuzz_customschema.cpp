// The custom schema file read as it streams in against the same file read as a whole document
// (KQCustomSchema): on any bytes, in pieces of any size, the same answer and the same objects.

#include "core/documents/customschema.h"
#include "customschemadocument.h"
#include "fuzzcheck.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <set>
#include <tuple>

namespace {

using kqcustomschema::Object;

QString Describe(const std::set<Object>& objects)
{
    QStringList out;
    for (const auto& [schema, name, view] : objects)
        out << QStringLiteral("%1|%2|%3").arg(schema, name).arg(view);
    return out.join(QLatin1Char('\n'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("c.xml"));
    // The first byte chooses the size of the pieces; the rest is the file.
    const qint64 piece = size > 0 ? 1 + data[0] % 64 : 1;
    const QByteArray bytes = size > 0 ? KQFuzzBytes(data + 1, size - 1) : QByteArray();
    {
        QFile file(path);
        KQ_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                          file.write(bytes) == bytes.size(),
                      path);
    }

    std::set<Object> expected;
    const KQCustomSchema document(path);
    if (document.IsLoaded())
        expected = kqcustomschema::DocumentObjects(document);

    std::set<Object> got;
    const int loaded = KQReadCustomSchemaObjects(
        path,
        [&](QStringView schema, QStringView name, bool view) {
            got.emplace(schema.toString(), name.toString(), view);
        },
        [&] { got.clear(); }, nullptr, piece);
    KQ_FUZZ_CHECK(loaded == document.IsLoaded(),
                  QStringLiteral("streamed %1, document %2").arg(loaded).arg(document.IsLoaded()));
    if (loaded)
        KQ_FUZZ_CHECK(
            got == expected,
            QStringLiteral("streamed:\n%1\ndocument:\n%2").arg(Describe(got), Describe(expected)));
    return 0;
}
