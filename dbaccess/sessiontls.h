#pragma once
// A data source that asks for TLS is never used in clear. MariaDB's Connector/C (under its ODBC
// driver and under the native read alike) takes FORCETLS and the certificate keys for a wish:
// against a server without TLS it connects in clear and says nothing. So wherever a session is
// opened on such a data source, the session itself is asked whether it is encrypted, and one
// that is not is refused with the reason.

#include "kqdbaccess_export.h"

#include <QString>

#include <functional>

// What in a data source's settings asks for TLS, as "FORCETLS=1" (the first such setting), or
// empty when nothing does. value answers a setting by its lower-case name (empty: not set).
// MariaDB/MySQL: FORCETLS or SSLVERIFY other than 0, or any of SSLKEY, SSLCERT, SSLCA,
// SSLCAPATH, SSLCIPHER, TLSVERSION; PostgreSQL: SSLMODE require, verify-ca or verify-full.
KQDBACCESS_EXPORT QString KQTlsDemand(int dbType,
                                      const std::function<QString(const QString& key)>& value);
// The same for a data source of odbc.ini.
KQDBACCESS_EXPORT QString KQDataSourceTlsDemand(const QString& dsn, int dbType);
// Why a session of the data source is refused: it asked for TLS (demand) and the session with
// the server is not encrypted.
KQDBACCESS_EXPORT QString KQTlsRefusalText(const QString& dsn, const QString& demand);
