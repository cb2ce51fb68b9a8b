#pragma once
// The long-operation dialog as a service of the data code: the backup and the apply of a
// command file run their job under the progress dialog when the user-interface library has
// installed one, and on the calling thread otherwise (headless runs, the wizard's thread).

#include "kqsync_export.h"

#include <QString>

class KQLongOperation;
class KQTableInfo;
class QIODevice;
class QObject;
struct KQBackupRequestInfo;
struct KQSyncOptions;

class KQSYNC_EXPORT KQLongOperationDialogService
{
public:
    struct Request
    {
        int kind = 0;
        KQLongOperation* job = nullptr; // not owned
        KQTableInfo* firstTable = nullptr;
        KQTableInfo* secondTable = nullptr;
        QString name;
        QObject* window = nullptr;
        QIODevice* file = nullptr;
        KQBackupRequestInfo* request = nullptr;
        KQSyncOptions* jobRecord = nullptr;
    };
    struct Outcome
    {
        int success = 0; // 1 when the job answered 1
        bool threw = false;
        QString errorText;
        QString errorStatement;
    };

    virtual ~KQLongOperationDialogService();
    // Runs the job modally on the user-interface thread and answers how it ended.
    virtual Outcome Run(const Request& request) = 0;
};

// Installs the service (not owned; null removes it) and answers the one installed before.
KQSYNC_EXPORT KQLongOperationDialogService*
KQSetLongOperationDialogService(KQLongOperationDialogService* service);
KQSYNC_EXPORT KQLongOperationDialogService* KQGetLongOperationDialogService();

// Told of every command an apply has executed (the wizard counts them).
class KQSYNC_EXPORT KQApplyProgress
{
public:
    virtual ~KQApplyProgress();
    virtual void commandExecuted() = 0;
};
