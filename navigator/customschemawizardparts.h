#pragma once
// The Custom Schema Wizard's pieces that its files share.

#include <QByteArray>
#include <QString>

class QComboBox;
class QWidget;

namespace kqcustomschema {

extern const QString kSchemaSection;

QByteArray U8(const QString& text);
int Ask(QWidget* owner, const QString& text, unsigned style);
// Inserts the text where a sorted list (ignoring case) keeps it; answers its index.
int AddSorted(QComboBox* box, const QString& text);

} // namespace kqcustomschema
