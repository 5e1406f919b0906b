/*
 * Two fixed tables, a map from label to symbol name and a set of sensitive labels, back two
 * lookups that take a label's text. Both tables are keyed by the Spanish label itself, so a
 * rewording has to be made in the map and the set alike. The lookups change nothing and accept
 * labels outside the tables.
 */
#include "insight/Permisos.h"

// Function-local statics: built once, thread-safe, read-only afterwards.

const QHash<QString, QString> &Permisos::iconos()
{
    // The keys are display texts with their accents and capitals, so "Ubicación" and "Ubicación
    // SIEMPRE" are two separate entries with different symbols.
    static const QHash<QString, QString> tabla{
        {QStringLiteral("Cámara"), QStringLiteral("camera.fill")},
        {QStringLiteral("Micrófono"), QStringLiteral("mic.fill")},
        {QStringLiteral("Ubicación"), QStringLiteral("location.fill")},
        {QStringLiteral("Ubicación SIEMPRE"), QStringLiteral("location.fill.viewfinder")},
        {QStringLiteral("Contactos"), QStringLiteral("person.2.fill")},
        {QStringLiteral("Tus fotos"), QStringLiteral("photo.fill")},
        {QStringLiteral("Guardar fotos"), QStringLiteral("photo.badge.plus")},
        {QStringLiteral("Calendario"), QStringLiteral("calendar")},
        {QStringLiteral("Recordatorios"), QStringLiteral("checklist")},
        {QStringLiteral("Datos de Salud"), QStringLiteral("heart.fill")},
        {QStringLiteral("Escribir en Salud"), QStringLiteral("heart.text.square")},
        {QStringLiteral("Bluetooth"), QStringLiteral("dot.radiowaves.right")},
        {QStringLiteral("Tu red de casa"), QStringLiteral("wifi")},
        {QStringLiteral("Face ID"), QStringLiteral("faceid")},
        {QStringLiteral("Movimiento"), QStringLiteral("figure.walk.motion")},
        {QStringLiteral("Reconocer tu voz"), QStringLiteral("waveform")},
        {QStringLiteral("Siri"), QStringLiteral("mic.circle")},
        {QStringLiteral("Tu música"), QStringLiteral("music.note")},
        {QStringLiteral("Datos financieros"), QStringLiteral("eurosign.circle")},
        {QStringLiteral("Tu casa (HomeKit)"), QStringLiteral("house.fill")},
        {QStringLiteral("NFC"), QStringLiteral("wave.3.right")},
    };
    return tabla;
}

const QSet<QString> &Permisos::delicados()
{
    // These labels are also keys of the symbol table. Plain "Ubicación" is not in the set; the
    // "SIEMPRE" variant is.
    static const QSet<QString> conjunto{
        QStringLiteral("Micrófono"),      QStringLiteral("Cámara"),         QStringLiteral("Ubicación SIEMPRE"),
        QStringLiteral("Contactos"),      QStringLiteral("Datos de Salud"), QStringLiteral("Tu red de casa"),
        QStringLiteral("Datos financieros"),
    };
    return conjunto;
}

QString Permisos::icono(const QString &etiqueta)
{
    // value() with a default leaves the shared table untouched when the label is missing.
    return iconos().value(etiqueta, QStringLiteral("questionmark.circle"));
}

bool Permisos::esDelicado(const QString &etiqueta)
{
    // An unknown or empty label simply counts as not sensitive.
    return delicados().contains(etiqueta);
}
