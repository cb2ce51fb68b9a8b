/*
 * Answers texts compiled in as string literals. The product version alone is computed, and its
 * separators are replaced before the cut, since cutting "4, 0, 1, 2" first would leave "4, ".
 */
#include "core/programinfo.h"

#include "kqversion.h"

QString KQMakeProductVersion(const QString& resourceValue)
{
    QString v = resourceValue;
    v.replace(QLatin1String(", "), QLatin1String("."));
    return v.left(3);
}

QString KQGetProductVersion()
{
    return KQMakeProductVersion(QStringLiteral(KQ_PRODUCT_VERSION_RESOURCE));
}

QString KQGetSpecialBuild()
{
    return QStringLiteral(KQ_SPECIAL_BUILD_RESOURCE);
}

QString KQGetProductTitleText()
{
    return QStringLiteral(KQ_PRODUCT_TITLE);
}

QString KQGetMakerWebAddress()
{
    return QStringLiteral("https://www.zotremont.example/");
}
