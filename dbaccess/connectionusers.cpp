/*
 * Announces a connection's end through one Qt signal: Release emits it on the single shared
 * object, and every lambda connected by Watch applies its own test before letting go.
 */
#include "dbaccess/connectionusers.h"

KQConnectionUsers* KQConnectionUsers::Instance()
{
    static KQConnectionUsers instance;
    return &instance;
}

void KQConnectionUsers::Release(KQConnection* connection)
{
    if (connection)
        emit Instance()->releasing(connection);
}

// The holder is the context object, so Qt removes the lambda when it is destroyed.
void KQConnectionUsers::Watch(QObject* holder, std::function<bool(const KQConnection*)> holds,
                              std::function<void(KQConnection*)> letGo)
{
    // A direct call: the holder lets go before Release returns.
    QObject::connect(
        Instance(), &KQConnectionUsers::releasing, holder,
        [holds = std::move(holds), letGo = std::move(letGo)](KQConnection* connection) {
            if (holds(connection))
                letGo(connection);
        },
        Qt::DirectConnection);
}
