/*
 * Gives a device the name it is sold under, from the identifier the iPhone reports for its model.
 * The lookup uses a fixed table and falls back to the identifier itself, so a model that is not
 * listed still shows something.
 */
#include "core/Dispositivo.h"

// "iPhone14,5" gives "iPhone 13". An identifier without an entry comes back unchanged, and so does
// the "desconocido" that `Detector::leer` stores when the model could not be read.
QString Dispositivo::modelo() const
{
    return nombresComerciales().value(modeloCrudo, modeloCrudo);
}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid for callers. C++ makes that first construction happen once even when several threads
// arrive together.
const QHash<QString, QString> &Dispositivo::nombresComerciales()
{
    // The names cannot be worked out from the numbers: "iPhone14,7" is an iPhone 14, but
    // "iPhone14,5" is an iPhone 13. Keys must match exactly, comma and capitals included. Two keys
    // may share a name, as "iPhone10,1" and "iPhone10,4" do, so a name does not lead back to one
    // identifier.
    static const QHash<QString, QString> tabla{
        {QStringLiteral("iPhone10,1"), QStringLiteral("iPhone 8")},
        {QStringLiteral("iPhone10,4"), QStringLiteral("iPhone 8")},
        {QStringLiteral("iPhone10,2"), QStringLiteral("iPhone 8 Plus")},
        {QStringLiteral("iPhone10,5"), QStringLiteral("iPhone 8 Plus")},
        {QStringLiteral("iPhone10,3"), QStringLiteral("iPhone X")},
        {QStringLiteral("iPhone10,6"), QStringLiteral("iPhone X")},
        {QStringLiteral("iPhone11,8"), QStringLiteral("iPhone XR")},
        {QStringLiteral("iPhone11,2"), QStringLiteral("iPhone XS")},
        {QStringLiteral("iPhone11,6"), QStringLiteral("iPhone XS Max")},
        {QStringLiteral("iPhone12,1"), QStringLiteral("iPhone 11")},
        {QStringLiteral("iPhone12,3"), QStringLiteral("iPhone 11 Pro")},
        {QStringLiteral("iPhone12,5"), QStringLiteral("iPhone 11 Pro Max")},
        {QStringLiteral("iPhone12,8"), QStringLiteral("iPhone SE (2.ª gen)")},
        {QStringLiteral("iPhone13,1"), QStringLiteral("iPhone 12 mini")},
        {QStringLiteral("iPhone13,2"), QStringLiteral("iPhone 12")},
        {QStringLiteral("iPhone13,3"), QStringLiteral("iPhone 12 Pro")},
        {QStringLiteral("iPhone13,4"), QStringLiteral("iPhone 12 Pro Max")},
        {QStringLiteral("iPhone14,4"), QStringLiteral("iPhone 13 mini")},
        {QStringLiteral("iPhone14,5"), QStringLiteral("iPhone 13")},
        {QStringLiteral("iPhone14,2"), QStringLiteral("iPhone 13 Pro")},
        {QStringLiteral("iPhone14,3"), QStringLiteral("iPhone 13 Pro Max")},
        {QStringLiteral("iPhone14,6"), QStringLiteral("iPhone SE (3.ª gen)")},
        {QStringLiteral("iPhone14,7"), QStringLiteral("iPhone 14")},
        {QStringLiteral("iPhone14,8"), QStringLiteral("iPhone 14 Plus")},
        {QStringLiteral("iPhone15,2"), QStringLiteral("iPhone 14 Pro")},
        {QStringLiteral("iPhone15,3"), QStringLiteral("iPhone 14 Pro Max")},
        {QStringLiteral("iPhone15,4"), QStringLiteral("iPhone 15")},
        {QStringLiteral("iPhone15,5"), QStringLiteral("iPhone 15 Plus")},
        {QStringLiteral("iPhone16,1"), QStringLiteral("iPhone 15 Pro")},
        {QStringLiteral("iPhone16,2"), QStringLiteral("iPhone 15 Pro Max")},
        {QStringLiteral("iPhone17,3"), QStringLiteral("iPhone 16")},
        {QStringLiteral("iPhone17,4"), QStringLiteral("iPhone 16 Plus")},
        {QStringLiteral("iPhone17,1"), QStringLiteral("iPhone 16 Pro")},
        {QStringLiteral("iPhone17,2"), QStringLiteral("iPhone 16 Pro Max")},
        {QStringLiteral("iPhone17,5"), QStringLiteral("iPhone 16e")},
        {QStringLiteral("iPhone18,3"), QStringLiteral("iPhone 17")},
        {QStringLiteral("iPhone18,1"), QStringLiteral("iPhone 17 Pro")},
        {QStringLiteral("iPhone18,2"), QStringLiteral("iPhone 17 Pro Max")},
    };
    return tabla;
}
