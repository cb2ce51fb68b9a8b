/*
 * Turns picture ids into icons and feeds them to image lists. Find looks in m_icons first and
 * calls Make on a miss; Make loads or draws the icon, or goes back to Find for the id that the
 * source refers to, so bases are cached along the way. Append and AppendDisabled add one entry per
 * id, the latter keeping its greyed icons in a second map. Both maps are emptied by a post routine
 * while the application object is being destroyed.
 */
#include "tools/ui/picturecache.h"

#include "controls/imagelist.h"
#include "tools/data/picturesources.h"
#include "tools/ui/brandpictures.h"
#include "tools/ui/iconpainter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>

namespace {

// Sizes the drawn pictures are made in; QIcon hands out the one a list asks for.
constexpr int kDrawnSizes[] = {16, 24, 32};
// Hot and disabled pictures refer to other ids; a chain longer than this is a table fault.
constexpr int kMaxDepth = 4;

void clearAtExit()
{
    KQPictureCache::Instance().Clear();
}

// Size 16 and name open give :/kqtools/16x16/open.png, as the first arg fills both %1 places.
QString themeFile(int size, const QString& name)
{
    return QStringLiteral(":/kqtools/%1x%1/%2.png").arg(size).arg(name);
}

} // namespace

KQPictureCache& KQPictureCache::Instance()
{
    static KQPictureCache cache;
    static const bool registered = [] {
        // Pixmaps must go before the application object does.
        qAddPostRoutine(clearAtExit);
        return true;
    }();
    (void)registered;
    return cache;
}

bool KQPictureCache::CanMakePictures()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

const QIcon* KQPictureCache::Find(KQPictureRef ref)
{
    return Find(ref, 0);
}

const QIcon* KQPictureCache::Find(KQPictureRef ref, int depth)
{
    if (!CanMakePictures())
        return nullptr;
    auto it = m_icons.find(ref);
    if (it == m_icons.end()) {
        QIcon icon = Make(ref, depth);
        // An empty icon is not stored, so a later call for the same id tries again.
        if (icon.isNull())
            return nullptr;
        it = m_icons.emplace(ref, icon).first;
    }
    // Entries of a std::map do not move, so the pointer survives later insertions and ends with
    // Clear.
    return &it->second;
}

QIcon KQPictureCache::Make(KQPictureRef ref, int depth)
{
    const std::optional<KQPictureSource> source = KQGetPictureSource(ref);
    // Depths 0 to 4 are made and depth 5 is refused, so ids that refer to each other in a ring end
    // in null instead of endless recursion.
    if (!source || depth > kMaxDepth)
        return {};
    QIcon icon;
    switch (source->origin) {
    case KQPictureSource::Theme:
        for (int size : KQThemePictureSizes()) {
            const QPixmap file(themeFile(size, source->themeName));
            if (!file.isNull())
                icon.addPixmap(KQIconPainter::AddBadge(file, source->badge));
        }
        break;
    case KQPictureSource::Drawn:
        for (int size : kDrawnSizes)
            icon.addPixmap(KQIconPainter::Render(source->glyph, source->badge, size));
        break;
    case KQPictureSource::SameAs:
        if (const QIcon* base = Find(source->base, depth + 1))
            icon = *base;
        break;
    case KQPictureSource::GreyedOf:
        // The base is greyed together with its own badge; this id's badge goes on afterwards and
        // is not greyed.
        if (const QIcon* base = Find(source->base, depth + 1)) {
            for (const QSize& size : base->availableSizes())
                icon.addPixmap(KQIconPainter::AddBadge(KQIconPainter::Greyed(base->pixmap(size)),
                                                       source->badge));
        }
        break;
    case KQPictureSource::Trademark:
        icon.addPixmap(KQDrawTrademarkPicture());
        break;
    }
    return icon;
}

int KQPictureCache::AppendDisabled(KQImageList* list, const KQPictureList& disabled,
                                   const KQPictureList& normal)
{
    if (!list || !CanMakePictures())
        return 0;
    for (qsizetype i = 0; i < disabled.size(); ++i) {
        const KQPictureRef ref = disabled[i];
        // With disabled {A, B, C} and normal {A, D}, A is added greyed, while B differs and C has
        // no counterpart, so both use their own pictures.
        if (i >= normal.size() || normal[i] != ref) {
            const QIcon* icon = Find(ref);
            list->Add(icon ? *icon : QIcon());
            continue;
        }
        auto it = m_greyed.find(ref);
        if (it == m_greyed.end()) {
            QIcon greyed;
            if (const QIcon* icon = Find(ref))
                for (const QSize& size : icon->availableSizes())
                    greyed.addPixmap(KQIconPainter::Greyed(icon->pixmap(size)));
            // Stored even when empty, unlike in m_icons.
            it = m_greyed.emplace(ref, greyed).first;
        }
        list->Add(it->second);
    }
    return static_cast<int>(disabled.size());
}

int KQPictureCache::Append(KQImageList* list, const KQPictureList& refs)
{
    if (!list || !CanMakePictures())
        return 0;
    for (const KQPictureRef& ref : refs) {
        const QIcon* icon = Find(ref);
        // A position is kept even for an id without a picture, so the ones after it stay
        // where their users look for them.
        list->Add(icon ? *icon : QIcon());
    }
    return static_cast<int>(refs.size());
}
