/*
 * Fills, shows and compares one cell that is NULL, text or bytes. Two flags decide which buffer
 * counts, and each setter empties the buffer it does not fill, so no earlier content lingers
 * there. The setters write into the existing buffers, while the Text and Binary factories share
 * the data of the string or array they are given.
 */
#include "dbaccess/schema/value.h"

#include <cstring>

namespace {

// Empties a string without giving up storage it owns alone.
template <typename T>
void Empty(T& s)
{
    if (s.isNull())
        return;
    // Resizing a shared buffer would first make a private copy, so a shared one is let go instead.
    if (s.isDetached())
        s.resize(0);
    else
        s = T();
}

} // namespace

void KQValue::SetNull()
{
    m_null = true;
    m_binary = false;
    m_class = KQStorageClass::None;
    Empty(m_text);
    Empty(m_bytes);
}

void KQValue::SetText(QStringView text)
{
    m_null = false;
    m_binary = false;
    m_class = KQStorageClass::None;
    Empty(m_bytes);
    m_text.resize(text.size());
    // An empty view may hold a null pointer, which must not reach memcpy. The size counts 16-bit
    // units: three of them copy 6 bytes.
    if (!text.isEmpty())
        std::memcpy(m_text.data(), text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
}

void KQValue::SetLatin1Text(const char* text, qsizetype length)
{
    m_null = false;
    m_binary = false;
    m_class = KQStorageClass::None;
    Empty(m_bytes);
    m_text.resize(length);
    QChar* d = m_text.data();
    for (qsizetype i = 0; i < length; ++i)
        d[i] = QLatin1Char(text[i]);
}

void KQValue::SetBinary(QByteArrayView bytes)
{
    m_null = false;
    m_binary = true;
    m_class = KQStorageClass::None;
    Empty(m_text);
    m_bytes.resize(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(m_bytes.data(), bytes.data(), static_cast<size_t>(bytes.size()));
}

KQValue KQValue::Text(const QString& text)
{
    KQValue v;
    v.m_null = false;
    v.m_text = text;
    return v;
}

KQValue KQValue::Binary(const QByteArray& bytes)
{
    KQValue v;
    v.m_null = false;
    v.m_binary = true;
    v.m_bytes = bytes;
    return v;
}

QString KQValue::displayText() const
{
    if (m_null)
        return QString::fromLatin1(KQ_NULL_TEXT);
    // The bytes 0x0A 0xFF show as "0AFF".
    if (m_binary)
        return QString::fromLatin1(m_bytes.toHex().toUpper());
    return m_text;
}

bool KQValue::isEmpty() const
{
    return m_null || (m_binary ? m_bytes.isEmpty() : m_text.isEmpty());
}

bool KQValue::operator==(const KQValue& other) const
{
    // Two NULLs are equal, but a NULL differs from an empty text although isEmpty() is true for
    // both.
    if (m_null || other.m_null)
        return m_null == other.m_null;
    if (m_binary != other.m_binary)
        return false;
    return m_binary ? m_bytes == other.m_bytes : m_text == other.m_text;
}
