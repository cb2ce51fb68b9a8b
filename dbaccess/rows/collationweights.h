#pragma once
// A MariaDB collation's order taken into the program: the weights the server gives each
// character, so that a merge can read text keys in their index's order (no sort on the server)
// and compare them as the server compares them.
//
// Only collations whose strings weigh as their characters' weights in a row are taken: the
// general, unicode (4.0.0) and binary ones of the UTF-8 character sets, no language's rules
// (those join letters, as "ch"). The table is the server's own WEIGHT_STRING of every character of the
// Basic Multilingual Plane; characters beyond it weigh alike or as their code points, which
// samples of them must show. A PAD SPACE collation compares the shorter text as if blanks
// followed it, as the server does.

#include "kqdbaccess_export.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KQConnection;

class KQDBACCESS_EXPORT KQCollationWeights
{
public:
    // The collation's table from the connection's server (its ODBC session), loaded once a
    // server and collation for the process; null with the reason in *whyNot when the collation
    // is not one of those named above or its weights do not show the form the comparison needs.
    static std::shared_ptr<const KQCollationWeights> Load(KQConnection* connection,
                                                          const QString& characterSet,
                                                          const QString& collation,
                                                          QString* whyNot);

    // -1, 0 or 1: the order of two texts' weights as the server orders the texts (a PAD SPACE
    // collation: the shorter one as if followed by blanks).
    int Compare(QStringView left, QStringView right) const;

    const QString& Name() const { return m_name; }
    // The same weights, pad and width: two servers that order alike.
    bool SameOrder(const KQCollationWeights& other) const;

private:
    QString m_name;
    bool m_padSpace = true;
    std::size_t m_unit = 2;              // bytes of one weight
    std::vector<std::uint32_t> m_offset; // 65,537 places in m_weights
    std::vector<std::uint32_t> m_single; // a BMP character's one weight as a number, or none
    std::string m_weights;
    std::string m_beyond; // every character beyond the BMP; empty: its code point in m_unit bytes
    std::string m_space;  // one blank's weight
};
