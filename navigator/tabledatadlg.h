#pragma once
// The pane behind tab 2 ("Table/View Data") of a form: the rows of the table, view or virtual
// table selected in that side's navigator in a record grid. The first 20 rows come at once, +10
// reads 10 more, ALL reads the rest on the pane's reader thread (Stop ends it), Refresh reads
// the object again. The reader is always joined before the recordset, the rows or the
// connection go away (hide, Refresh, another object, close, StopReaderThread).
#include "dbaccess/schema/tableinfo.h"
#include "kqnavigator_export.h"
#include "navigator/data/gridloader.h"
#include "navigator/data/gridreader.h"

#include <QString>
#include <QWidget>

#include <memory>

class CRecordListCtrl;
class KQNavigatorHost;
class KQRowStore;
class QLabel;
class QToolButton;

class KQNAVIGATOR_EXPORT CTableDataDlg : public QWidget
{
    Q_OBJECT
public:
    CTableDataDlg(KQNavigatorHost* host, int side, QWidget* parent = nullptr);
    ~CTableDataDlg() override;

    // Shows the form's selected object: a table, view or virtual table is read (first 20 rows)
    // unless it is the one shown with its recordset still open; anything else empties and
    // disables the grid.
    void ShowSelection();
    // Gives up the rows and the recordset after the reader has been joined.
    void Discard();

    // The commands.
    void OnReadTen();
    void OnReadAll();
    void OnStop();
    void OnRefresh();
    // Stops and joins this pane's reader (the program's shutdown, a connection closing); 1.
    int StopReaderThread();

    bool IsReading() const { return m_reader.IsStarted(); }
    CRecordListCtrl* GetGrid() const { return m_grid; }
    QString GetStatusText() const;
    const KQGridLoader& GetLoader() const { return m_loader; }
    const KQTableInfo& GetShownTable() const { return m_shown; }
    QToolButton* GetButton(int id) const;

    // Command ids of the pane's buttons.
    enum
    {
        IdReadTen = 1022,
        IdReadAll = 1023,
        IdStop = 1025,
        IdRefresh = 1026
    };

signals:
    // The reader has ended and been joined (its rows are all in the grid).
    void readerFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildColumns();
    void LoadFirstRows();
    bool LoadRows(int count);
    void AppendRows(KQRowStore&& rows);
    void ReaderEnded(bool ok, const QString& error);
    void EnableButtons(bool enable);
    void UpdateStatus();
    void ShowError(const QString& text);

    KQNavigatorHost* m_host = nullptr;
    int m_side = 0;
    KQTableInfo m_shown;
    KQGridLoader m_loader;
    KQGridReader m_reader;
    CRecordListCtrl* m_grid = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_readTen = nullptr;
    QToolButton* m_readAll = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_refresh = nullptr;
    std::int64_t m_lastStatusMs = 0;
};
