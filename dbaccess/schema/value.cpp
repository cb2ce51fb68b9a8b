#include "dbaccess/schema/value.h"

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
    if (m_null || other.m_null)
        return m_null == other.m_null;
    if (m_binary != other.m_binary)
        return false;
    return m_binary ? m_bytes == other.m_bytes : m_text == other.m_text;
}
