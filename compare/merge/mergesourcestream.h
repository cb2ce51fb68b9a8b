#pragma once
// The ODBC stream: one side's rows in one statement read to its end through the driver, on the
// table's connection or, where that connection streams its results, on one of the side's own.

#include "compare/merge/mergesource.h"

class KQCOMPARE_EXPORT KQMergeStreamSource : public KQMergeSource
{
public:
    explicit KQMergeStreamSource(const KQMergeSourceContext& context);
    ~KQMergeStreamSource() override;

    void Place() override;
    bool Open() override;
    KQRecordset* Cursor() const override { return m_cursor.get(); }
    bool Fetch(bool onMergeThread, bool* stopped) override;
    void RowRead(std::size_t bytes) override;
    bool Advance(bool onMergeThread) override;
    bool Ended() const override;
    std::int64_t Count(const QString& sql, bool* stopped) override;
    void Stop() override;
    void Close() override;
    void RestoreSession() override;
    KQConnection* Connection() const override;
    QString Route() const override { return QStringLiteral("ODBC"); }

protected:
    // Where a text key longer than the server sorts by is read whole: raises the session's
    // sort length (given back by RestoreSession when it is the table's session).
    virtual void SetSortLength();
    // The statement of a whole read.
    virtual bool OpenWhole();
    // The side's own connection, where the table's streams its results; before m_cursor, so
    // that it outlives the cursors.
    std::unique_ptr<KQConnection> m_own;
    std::unique_ptr<KQRecordset> m_cursor;
    // Held while the cursor and a turn-taking one change places, and by whoever stops the
    // cursor from another thread.
    mutable std::mutex m_cursorSwap;
    // The bytes of the cells read (a whole read is one page: KQMergeSideInfo::largestPage).
    std::size_t m_bytes = 0;
    // The sort settings the table's session had before a whole read raised them (empty: not
    // raised on the table's own connection).
    QString m_sortLength;
};
