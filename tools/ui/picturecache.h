#pragma once
// The pictures of the tools library by id, made on first use and kept for the rest of the run
// (about 130 distinct pictures). Pictures need a QGuiApplication: without one nothing is made,
// the look-ups answer nothing and the lists stay as they are. Used on the user-interface thread.

#include "kqtoolsui_export.h"
#include "tools/data/pictureorder.h"

#include <QIcon>

#include <map>

class KQImageList;

class KQTOOLSUI_EXPORT KQPictureCache
{
public:
    // The library's one cache (made by the first call; emptied when the application object
    // goes away).
    static KQPictureCache& Instance();
    // Whether pictures can be made: a QGuiApplication exists.
    static bool CanMakePictures();

    // The picture of the id, null when the library has none or none can be made. The pointer
    // stays valid until the application object goes away.
    const QIcon* Find(KQPictureRef ref);
    // Appends the pictures in order and answers how many were appended (0 without an
    // application object or without a list).
    int Append(KQImageList* list, const KQPictureList& refs);
    // Appends a disabled set: where it names the same picture as the normal set at that place
    // (one resource for all states), the greyed rendering of it, so no disabled button is drawn
    // in full colour; elsewhere its own picture.
    int AppendDisabled(KQImageList* list, const KQPictureList& disabled,
                       const KQPictureList& normal);
    // Distinct pictures made so far.
    int Count() const { return static_cast<int>(m_icons.size()); }
    void Clear()
    {
        m_icons.clear();
        m_greyed.clear();
    }

private:
    KQPictureCache() = default;
    const QIcon* Find(KQPictureRef ref, int depth);
    QIcon Make(KQPictureRef ref, int depth);

    std::map<KQPictureRef, QIcon> m_icons;
    std::map<KQPictureRef, QIcon> m_greyed;
};
