#pragma once
// Where the windows that keep a connection of a data source (the data grid, the SQL console and
// the object properties panes, by a copy of a selection or a table descriptor that names it)
// hear that it goes. The navigator owns the connections: before it closes and destroys one
// (Disconnect, Delete Connection, Hide Connection, Close Workspace, a connection given up as
// lost, the window closing) it calls Release, on the user-interface thread, and every holder
// stops what runs on that connection and forgets it, disabling its commands, before anything of
// it goes. A holder never asks a connection whether it is still there: it is told.

#include "kqdbaccess_export.h"

#include <QObject>

#include <functional>

class KQConnection;
Q_DECLARE_OPAQUE_POINTER(KQConnection*)

class KQDBACCESS_EXPORT KQConnectionUsers : public QObject
{
    Q_OBJECT
public:
    static KQConnectionUsers* Instance();

    // The owner is about to close and destroy the connection (user-interface thread): every
    // holder has let it go when this returns.
    static void Release(KQConnection* connection);

    // A holder's subscription, for as long as the holder lives: when a connection goes for
    // which `holds` answers true, `letGo` runs (on the user-interface thread, before the
    // connection is closed).
    static void Watch(QObject* holder, std::function<bool(const KQConnection*)> holds,
                      std::function<void(KQConnection*)> letGo);

signals:
    void releasing(KQConnection* connection);
};
