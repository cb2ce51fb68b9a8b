// Saving a condition as a text file (mode 0) or in the block form (mode 2), on the worker.

#include "dbaccess/conditions/conditionprogress.h"
#include "dbaccess/conditions/conditiontext.h"

#include "core/appcontext.h"
#include "core/programinfo.h"
#include "dbaccess/tree/treehelpers.h"
#include "platform/messagebox.h"

#include <QFileDevice>
#include <QIODevice>

#include <cerrno>

namespace {

const char* const kHeader[] = {
    "##################################################################",
    "# This file was created by VYM: Orvandel Software 4.0",
    "#",
    "# format:",
    "#   table name,field name,field status,table sort mode",
    "#",
    "# field status: ",
    "#   0 - field is enable (default)",
    "#   1 - field is disable",
    "#   2 - field is included in 'ORDER BY' expression",
    "#",
    "# table sort mode:",
    "#   1 - sort by field position",
    "#   2 - sort by field name",
    "#",
    "# The tables not specified in this file will be marked as DISABLE",
    "##################################################################",
};

bool IsSwitchedOn(int image)
{
    return image != KQ_IMG_PROCEDURE_OFF && image != KQ_IMG_TABLE_OFF && image != KQ_IMG_VIEW_OFF;
}

int FieldStatus(int image)
{
    if (image == KQ_IMG_FIELD_ORDERBY)
        return 2;
    return image == KQ_IMG_FIELD_OFF ? 1 : 0;
}

// An empty line, then "%s,%s,%d,%d" per field, or the object's name alone.
QByteArray ObjectText(const KQSnapshotObject& object)
{
    const QByteArray name = object.name.toUtf8();
    QByteArray text = "\r\n";
    if (object.fields.empty())
        return text + name + "\r\n";
    const QByteArray mode = QByteArray::number(object.data);
    for (const KQSnapshotField& f : object.fields)
        text += name + ',' + f.name.toUtf8() + ',' + QByteArray::number(FieldStatus(f.image)) +
                ',' + mode + "\r\n";
    return text;
}

void AppendInt(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void AppendName(QByteArray& out, const QByteArray& name)
{
    out.append(name);
    out.append('\0');
}

// The object's block: on/off, sort mode, child count and name length (int16), the name; then
// per child its ordinal and name length (int16), its status (int32) and its name.
QByteArray ObjectBlock(const KQSnapshotObject& object)
{
    QByteArray block;
    const QByteArray name = object.name.toUtf8();
    AppendInt(block, IsSwitchedOn(object.image) ? 1 : 0, 4);
    AppendInt(block, static_cast<std::uint32_t>(object.data), 4);
    AppendInt(block, static_cast<std::uint32_t>(object.fields.size()), 2);
    AppendInt(block, static_cast<std::uint32_t>(name.size() + 1), 2);
    AppendName(block, name);
    for (const KQSnapshotField& f : object.fields) {
        const QByteArray field = f.name.toUtf8();
        AppendInt(block, static_cast<std::uint32_t>(f.data), 2);
        AppendInt(block, static_cast<std::uint32_t>(field.size() + 1), 2);
        AppendInt(block, static_cast<std::uint32_t>(FieldStatus(f.image)), 4);
        AppendName(block, field);
    }
    return block;
}

// Shows the first failed write with its errno.
void ReportWriteError(int code)
{
    KQMessageBox(nullptr, KQGetProductTitleText(), QStringLiteral("File access error %1").arg(code),
                 kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONERROR);
}

// Writes the bytes whole; false (the failure shown) when they were not taken.
bool Write(QIODevice& file, const QByteArray& bytes)
{
    errno = 0;
    if (file.write(bytes) == bytes.size())
        return true;
    ReportWriteError(errno);
    return false;
}

// The bytes a file keeps in its buffer must reach the system before the caller commits.
bool FlushFile(QIODevice& file)
{
    auto* device = qobject_cast<QFileDevice*>(&file);
    errno = 0;
    if (!device || device->flush())
        return true;
    ReportWriteError(errno);
    return false;
}

} // namespace

int KQSaveConditionText(const KQTreeSnapshot& snapshot, QIODevice& file, int mode,
                        KQConditionProgress* progress, const std::atomic<int>* stop)
{
    if (!snapshot.valid)
        return 0;
    if (mode == 0) {
        QByteArray header;
        for (const char* line : kHeader)
            header += QByteArray(line) + "\r\n";
        if (!Write(file, header))
            return 0;
    }
    std::int64_t children = 0;
    for (int g : snapshot.saveGroups)
        children +=
            static_cast<std::int64_t>(snapshot.groups[static_cast<std::size_t>(g)].objects.size());
    if (progress)
        progress->SetProgRange(children);

    KQConditionProgressSum steps(progress, &KQConditionProgress::StepAutoCopyDiff);
    if (mode == 0 || mode == 2) {
        for (int g : snapshot.saveGroups) {
            for (const KQSnapshotObject& object :
                 snapshot.groups[static_cast<std::size_t>(g)].objects) {
                // Switched-off objects have no text.
                if (mode == 2 || IsSwitchedOn(object.image)) {
                    if (!Write(file, mode == 0 ? ObjectText(object) : ObjectBlock(object)))
                        return 0;
                }
                steps.Add(1);
                if (stop && stop->load() == 1) {
                    KQTrace("Is stopped by the user\n");
                    return 0;
                }
            }
        }
    }
    steps.Flush();
    return FlushFile(file) ? 1 : 0;
}
