#pragma once
// One cell of a data row: NULL, a binary value or a text, kept apart. "[Null]" and upper-case
// hexadecimal are only how a cell is shown.

#include "core/lists/rowmark.h"
#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QByteArrayView>

class KQDBACCESS_EXPORT KQValue
{
public:
    KQValue() = default;   // NULL
    static KQValue Null() { return KQValue(); }
    static KQValue Text(const QString& text);
    static KQValue Binary(const QByteArray& bytes);

    bool isNull() const { return m_null; }
    bool isBinary() const { return m_binary; }
    // The text of a non-binary value ("" for NULL).
    const QString& text() const { return m_text; }
    // The bytes of a binary value (empty for NULL).
    const QByteArray& bytes() const { return m_bytes; }
    // "[Null]", the bytes as upper-case hexadecimal, or the text.
    QString displayText() const;
    // Empty: a NULL, an empty text or no bytes.
    bool isEmpty() const;

    // In place: the value's own storage is reused when nothing else shares it (a reader that
    // fills the same row list for every row).
    void SetNull();
    void SetText(QStringView text);
    // A text of Latin-1 characters (numbers and dates as written here).
    void SetLatin1Text(const char* text, qsizetype length);
    void SetBinary(QByteArrayView bytes);

    // A SQLite value's storage class where its kind does not tell it (KQStorageClass); every
    // setter above clears it. Not part of the value's equality: the texts and bytes are.
    KQStorageClass storageClass() const { return m_class; }
    void SetStorageClass(KQStorageClass storageClass) { m_class = storageClass; }

    bool operator==(const KQValue& other) const;
    bool operator!=(const KQValue& other) const { return !(*this == other); }

private:
    bool m_null = true;
    bool m_binary = false;
    KQStorageClass m_class = KQStorageClass::None;
    QString m_text;
    QByteArray m_bytes;
};

Q_DECLARE_METATYPE(KQValue)

inline constexpr const char* KQ_NULL_TEXT = "[Null]";
inline constexpr const char* KQ_BINARY_TEXT = "[Binary]";
inline constexpr const char* KQ_TOO_LONG_TEXT = "[Too long data]";
