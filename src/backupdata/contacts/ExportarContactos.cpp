#include "backupdata/contacts/Contactos.h"

#include "backupdata/Extraccion.h"
#include "core/Texto.h"

namespace {

// A text value of a vCard 3.0 line: the characters that separate values or
// end the line are escaped, so no name can shift a field or add a property.
QString escapar(const QString &valor)
{
    QString r;
    r.reserve(valor.size());
    for (qsizetype i = 0; i < valor.size(); ++i) {
        const QChar c = valor.at(i);
        switch (c.unicode()) {
        case '\\':
            r += QLatin1String("\\\\");
            break;
        case ';':
            r += QLatin1String("\\;");
            break;
        case ',':
            r += QLatin1String("\\,");
            break;
        case '\r':
            // CR LF is one break, not two.
            if (i + 1 < valor.size() && valor.at(i + 1) == QLatin1Char('\n'))
                ++i;
            r += QLatin1String("\\n");
            break;
        case '\n':
            r += QLatin1String("\\n");
            break;
        default:
            r += c;
        }
    }
    return r;
}

// One content line, folded so that no physical line passes 75 bytes; a
// fold never splits a UTF-8 character, and each continuation starts with
// the one space that readers drop when they unfold.
void anadirLinea(QByteArray &salida, const QString &linea)
{
    constexpr qsizetype kMaximo = 75;
    const QByteArray bytes = linea.toUtf8();
    qsizetype desde = 0;
    qsizetype cabe = kMaximo;
    while (bytes.size() - desde > cabe) {
        qsizetype corte = desde + cabe;
        while (corte > desde && (static_cast<unsigned char>(bytes.at(corte)) & 0xC0) == 0x80)
            --corte;
        salida += bytes.mid(desde, corte - desde);
        salida += "\r\n ";
        desde = corte;
        cabe = kMaximo - 1;
    }
    salida += bytes.mid(desde);
    salida += "\r\n";
}

} // namespace

QByteArray Extraccion::textoVCard(const QList<Contacto> &contactos)
{
    QByteArray salida;
    for (const Contacto &c : contactos) {
        anadirLinea(salida, QStringLiteral("BEGIN:VCARD"));
        anadirLinea(salida, QStringLiteral("VERSION:3.0"));
        anadirLinea(salida, QStringLiteral("N:") + escapar(c.apellidos) + QLatin1Char(';') + escapar(c.nombre)
                                + QLatin1String(";;;"));
        anadirLinea(salida, QStringLiteral("FN:") + escapar(c.comoSeLlama()));
        if (!c.empresa.isEmpty())
            anadirLinea(salida, QStringLiteral("ORG:") + escapar(c.empresa));
        for (const QString &telefono : c.telefonos)
            anadirLinea(salida, QStringLiteral("TEL;TYPE=CELL:") + escapar(telefono));
        for (const QString &correo : c.correos)
            anadirLinea(salida, QStringLiteral("EMAIL:") + escapar(correo));
        anadirLinea(salida, QStringLiteral("END:VCARD"));
    }
    return salida;
}

QByteArray Extraccion::textoContactosCSV(const QList<Contacto> &contactos)
{
    QString texto = QStringLiteral("Nombre;Apellidos;Empresa;Teléfonos;Correos\n");
    const QString entre = QStringLiteral(" / ");
    for (const Contacto &c : contactos) {
        texto += Texto::campoCSV(c.nombre) + QLatin1Char(';') + Texto::campoCSV(c.apellidos) + QLatin1Char(';') + Texto::campoCSV(c.empresa)
                 + QLatin1Char(';') + Texto::campoCSV(c.telefonos.join(entre)) + QLatin1Char(';')
                 + Texto::campoCSV(c.correos.join(entre)) + QLatin1Char('\n');
    }
    return texto.toUtf8();
}

bool Extraccion::guardarVCard(const QList<Contacto> &contactos, const QString &en)
{
    return escribirBytes(textoVCard(contactos), en);
}

bool Extraccion::guardarContactosCSV(const QList<Contacto> &contactos, const QString &en)
{
    return escribirBytes(textoContactosCSV(contactos), en);
}
