/*
 * Turns errno values into text through std::system_category; zero and messages that begin with
 * "Unknown error" come out as an empty string.
 */
#include "platform/errortext.h"

#include <cerrno>
#include <string>
#include <system_error>

QString KQGetErrorText(int error)
{
    if (error == 0)
        return QString();
    const std::string text = std::system_category().message(error);
    if (text.rfind("Unknown error", 0) == 0)
        return QString();
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QString KQGetLastErrorText()
{
    return KQGetErrorText(errno);
}
