#pragma once
// Tools > "ODBC Data Source Administrator": the machine's user and system data sources, created,
// edited and deleted through the data source editor, without any workspace. One "Close" button.

#include "kqtoolsui_export.h"

#include <QDialog>

class KQDataSourceListWidget;
class QPushButton;

class KQTOOLSUI_EXPORT CDataSourceManagerDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CDataSourceManagerDlg(QWidget* parent = nullptr);
    ~CDataSourceManagerDlg() override;

    KQDataSourceListWidget* Sources() const { return m_sources; }
    QPushButton* CloseButton() const { return m_close; }

private:
    KQDataSourceListWidget* m_sources = nullptr;
    QPushButton* m_close = nullptr;
};
