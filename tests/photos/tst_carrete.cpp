/*
 * Checks, with table-driven Qt tests, how camera-roll files are grouped into gallery items, how
 * those items are ordered, how the file list is read from JSON and which folder and file names are
 * accepted. Each test slot takes its rows from the slot of the same name ending in _data, which Qt
 * Test runs first. Compact strings become FotoDelCarrete values on the way in, and results are
 * flattened to one text line per item on the way out, so a failed comparison shows readable text.
 */
#include "photos/ElementoGaleria.h"
#include "photos/FotoDelCarrete.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// "carpeta/nombre:tipo[:bytes][:c]" — c marks a copied file.
FotoDelCarrete foto(const QString &corta)
{
    // Fields are found by position, so the copied mark needs a size before it:
    // "A/IMG_3.JPG:retoque:5:c" gives 5 bytes and copied. Missing fields fall back to type foto, 0
    // bytes and not copied.
    const QStringList partes = corta.split(QLatin1Char(':'));
    const QString ruta = partes.value(0);
    // The last slash splits folder from name; without one, lastIndexOf gives -1 and the folder
    // stays empty.
    const qsizetype barra = ruta.lastIndexOf(QLatin1Char('/'));
    FotoDelCarrete f;
    f.ruta = QStringLiteral("/DCIM/") + ruta;
    f.carpeta = barra < 0 ? QString() : ruta.left(barra);
    f.nombre = barra < 0 ? ruta : ruta.mid(barra + 1);
    f.tipo = partes.value(1, QStringLiteral("foto"));
    f.bytes = partes.value(2, QStringLiteral("0")).toLongLong();
    f.copiado = partes.value(3) == QLatin1String("c");
    return f;
}

QList<FotoDelCarrete> fotos(const QStringList &cortas)
{
    QList<FotoDelCarrete> l;
    for (const QString &c : cortas)
        l << foto(c);
    return l;
}

// One line per item: id | principal's name | description | icon | bytes | copied | paths
QStringList describir(const QList<ElementoGaleria> &elementos)
{
    QStringList r;
    for (const ElementoGaleria &e : elementos) {
        // The four texts go in through a single arg call, so a percent sign in one of them is not
        // taken as a place for another. The later calls each fill the lowest number left: %5, %6,
        // then %7.
        r << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                 .arg(e.id, e.principal.nombre, e.descripcion(), e.icono())
                 .arg(e.bytes())
                 .arg(e.copiado() ? QStringLiteral("c") : QStringLiteral("-"))
                 .arg(e.rutas().join(QLatin1Char(',')).remove(QStringLiteral("/DCIM/")));
    }
    return r;
}

} // namespace

class PruebaCarrete : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void agrupar_data()
    {
        QTest::addColumn<QStringList>("listado");
        QTest::addColumn<QStringList>("elementos");

        QTest::newRow("vacío") << QStringList{} << QStringList{};
        // Same folder and same name without extension make one item, whose size is the sum: 300 +
        // 200 = 500.
        QTest::newRow("foto en vivo")
            << QStringList{"100APPLE/IMG_0001.HEIC:foto:300", "100APPLE/IMG_0001.MOV:video:200"}
            << QStringList{"100APPLE/IMG_0001|IMG_0001.HEIC|Foto en vivo|livephoto|500|-|100APPLE/IMG_0001.HEIC,100APPLE/IMG_0001.MOV"};
        // The folder is part of the id, so these two do not pair up. The input is in reverse order
        // to show that the result is sorted by id.
        QTest::newRow("mismo nombre en dos carpetas")
            << QStringList{"101APPLE/IMG_0001.HEIC:foto:1", "100APPLE/IMG_0001.MOV:video:2"}
            << QStringList{"100APPLE/IMG_0001|IMG_0001.MOV|Vídeo|video|2|-|100APPLE/IMG_0001.MOV",
                           "101APPLE/IMG_0001|IMG_0001.HEIC|Foto|photo|1|-|101APPLE/IMG_0001.HEIC"};
        // The principal is the foto even when it comes last, while the paths keep the order of the
        // input.
        QTest::newRow("vídeo antes que la foto, con retoque")
            << QStringList{"A/IMG_2.MOV:video:1", "A/IMG_2.JPG:retoque:1", "A/IMG_2.HEIC:foto:1"}
            << QStringList{"A/IMG_2|IMG_2.HEIC|Foto en vivo, retocada|livephoto|3|-|A/IMG_2.MOV,A/IMG_2.JPG,A/IMG_2.HEIC"};
        QTest::newRow("solo un retoque")
            << QStringList{"A/IMG_3.JPG:retoque:5:c"}
            << QStringList{"A/IMG_3|IMG_3.JPG|Foto retocada|photo|5|c|A/IMG_3.JPG"};
        // A retouched file beside a video leaves the item a plain video, and the description does
        // not mention the retouch.
        QTest::newRow("vídeo retocado")
            << QStringList{"A/IMG_4.MOV:video:1:c", "A/IMG_4.mp4:retoque:1:c"}
            << QStringList{"A/IMG_4|IMG_4.MOV|Vídeo|video|2|c|A/IMG_4.MOV,A/IMG_4.mp4"};
        // An item counts as copied when all its files are, so one pending file leaves the mark at
        // "-".
        QTest::newRow("una sin copiar basta")
            << QStringList{"A/IMG_5.HEIC:foto:1:c", "A/IMG_5.MOV:video:1"}
            << QStringList{"A/IMG_5|IMG_5.HEIC|Foto en vivo|livephoto|2|-|A/IMG_5.HEIC,A/IMG_5.MOV"};
        // The -40 counts as 0, giving 10 and not -30.
        QTest::newRow("tamaño negativo no suma")
            << QStringList{"A/IMG_6.HEIC:foto:-40", "A/IMG_6.MOV:video:10"}
            << QStringList{"A/IMG_6|IMG_6.HEIC|Foto en vivo|livephoto|10|-|A/IMG_6.HEIC,A/IMG_6.MOV"};
        // The id keeps its slash even with an empty folder, hence "/IMG_7".
        QTest::newRow("sin carpeta")
            << QStringList{"IMG_7.PNG:foto:1"} << QStringList{"/IMG_7|IMG_7.PNG|Foto|photo|1|-|IMG_7.PNG"};
        // A.B.JPG loses just .JPG, so its base is A.B and it stays apart from A.JPG.
        QTest::newRow("solo la última extensión")
            << QStringList{"A/A.B.JPG:foto:1", "A/A.B.MOV:video:1", "A/A.JPG:foto:1"}
            << QStringList{"A/A|A.JPG|Foto|photo|1|-|A/A.JPG", "A/A.B|A.B.JPG|Foto en vivo|livephoto|2|-|A/A.B.JPG,A/A.B.MOV"};
        // A leading dot does not start an extension, otherwise .oculta would have an empty base.
        QTest::newRow("sin extensión y con punto delante")
            << QStringList{"A/LEEME:foto:1", "A/.oculta:foto:1"}
            << QStringList{"A/.oculta|.oculta|Foto|photo|1|-|A/.oculta", "A/LEEME|LEEME|Foto|photo|1|-|A/LEEME"};
        QTest::newRow("mayúsculas de la extensión no separan")
            << QStringList{"A/IMG_8.heic:foto:1", "A/IMG_8.MOV:video:1"}
            << QStringList{"A/IMG_8|IMG_8.heic|Foto en vivo|livephoto|2|-|A/IMG_8.heic,A/IMG_8.MOV"};
        // Order follows code points, not the alphabet of a locale: I (U+0049), Z (U+005A), i
        // (U+0069), Ñ (U+00D1).
        QTest::newRow("mayúsculas del nombre sí, y antes que minúsculas")
            << QStringList{"A/img_9.JPG:foto:1", "A/IMG_9.JPG:foto:1", "A/Ñu.JPG:foto:1", "A/Zeta.JPG:foto:1"}
            << QStringList{"A/IMG_9|IMG_9.JPG|Foto|photo|1|-|A/IMG_9.JPG", "A/Zeta|Zeta.JPG|Foto|photo|1|-|A/Zeta.JPG",
                           "A/img_9|img_9.JPG|Foto|photo|1|-|A/img_9.JPG", "A/Ñu|Ñu.JPG|Foto|photo|1|-|A/Ñu.JPG"};
        QTest::newRow("ráfaga: nombres distintos, elementos distintos")
            << QStringList{"A/IMG_0010_BURST01.JPG:foto:1", "A/IMG_0010_BURST02.JPG:foto:1"}
            << QStringList{"A/IMG_0010_BURST01|IMG_0010_BURST01.JPG|Foto|photo|1|-|A/IMG_0010_BURST01.JPG",
                           "A/IMG_0010_BURST02|IMG_0010_BURST02.JPG|Foto|photo|1|-|A/IMG_0010_BURST02.JPG"};
    }

    void agrupar()
    {
        QFETCH(QStringList, listado);
        QFETCH(QStringList, elementos);
        QCOMPARE(describir(ElementoGaleria::agrupar(fotos(listado))), elementos);
    }

    void ordenPorPuntosDeCodigo_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("antes");
        QTest::newRow("mayúscula antes") << "B" << "a" << true;
        QTest::newRow("prefijo antes") << "IMG" << "IMG_1" << true;
        // In UTF-16 the second character starts with the surrogate 0xD83D, below 0xFFFD, so
        // comparing code units would reverse this pair.
        QTest::newRow("fuera del plano básico después de U+FFFD")
            << QString::fromUtf8("\xEF\xBF\xBD") << QString::fromUtf8("\xF0\x9F\x98\x80") << true;
        QTest::newRow("forma canónica: é compuesta igual a e + acento")
            << QString::fromUtf8("\xC3\xA9") << QString::fromUtf8("e\xCC\x81") << false;
    }

    void ordenPorPuntosDeCodigo()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, antes);
        QCOMPARE(ElementoGaleria::antes(a, b), antes);
    }

    void listado_data()
    {
        QTest::addColumn<QByteArray>("lista");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QStringList>("fotos");

        QTest::newRow("valores por defecto")
            << QByteArray(R"([{"ruta":"/D/A.HEIC","nombre":"A.HEIC"}])") << true
            << QStringList{"/D/A.HEIC||A.HEIC|0|foto|-|visible"};
        // The fraction is dropped, not rounded: 1234.9 becomes 1234.
        QTest::newRow("todo dado")
            << QByteArray(R"([{"ruta":"/D/B.MOV","nombre":"B.MOV","carpeta":"100APPLE","bytes":1234.9,"tipo":"video","copiado":true,"estado":"papelera"}])")
            << true << QStringList{"/D/B.MOV|100APPLE|B.MOV|1234|video|c|papelera"};
        // Values are not converted between types: the string "9" gives 0 bytes and "si" does not
        // mean copied.
        QTest::newRow("tipos equivocados toman el valor por defecto")
            << QByteArray(R"([{"ruta":"/D/C","nombre":"C","carpeta":7,"bytes":"9","tipo":null,"copiado":"si","estado":1}])")
            << true << QStringList{"/D/C||C|0|foto|-|visible"};
        QTest::newRow("sin ruta o sin nombre se salta, sin hueco")
            << QByteArray(R"([{"nombre":"X"},{"ruta":"/D/Y"},{"ruta":5,"nombre":"Z"},{"ruta":"/D/W","nombre":"W"}])")
            << true << QStringList{"/D/W||W|0|foto|-|visible"};
        // 1e300 does not fit in a qint64, and converting it directly would be undefined, so 0 is
        // expected.
        QTest::newRow("tamaño fuera de 64 bits")
            << QByteArray(R"([{"ruta":"/D/V","nombre":"V","bytes":1e300}])") << true
            << QStringList{"/D/V||V|0|foto|-|visible"};
        // An empty list is a valid result with no photos, unlike the two rows below, which give no
        // result at all.
        QTest::newRow("vacía") << QByteArray("[]") << true << QStringList{};
        QTest::newRow("no es una lista") << QByteArray(R"({"ruta":"/D/A"})") << false << QStringList{};
        // One entry that is not an object rejects the whole list, even with a good entry before
        // it; an object lacking its path or name is merely skipped.
        QTest::newRow("una entrada que no es objeto") << QByteArray(R"([{"ruta":"/D/A","nombre":"A"}, 3])") << false
                                                     << QStringList{};
    }

    void listado()
    {
        QFETCH(QByteArray, lista);
        QFETCH(bool, usable);
        // This local hides the fotos() helper for the rest of the function.
        QFETCH(QStringList, fotos);
        // The wrapper object lets the list be taken out as a QJsonValue, whatever its type.
        // Malformed JSON in a row would stop at the check below.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("{\"lista\":") + lista + "}");
        QVERIFY(doc.isObject());
        const auto leidas = FotoDelCarrete::desdeLista(doc.object().value(QStringLiteral("lista")));
        QCOMPARE(leidas.has_value(), usable);
        // Rejected lists end here, because there is no value to dereference.
        if (!leidas)
            return;
        QStringList r;
        for (const FotoDelCarrete &f : *leidas)
            r << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                     .arg(f.ruta, f.carpeta, f.nombre)
                     .arg(f.bytes)
                     .arg(f.tipo, f.copiado ? QStringLiteral("c") : QStringLiteral("-"), f.estado);
        QCOMPARE(r, fotos);
    }

    void nombresSeguros_data()
    {
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("seguro");
        QTest::newRow("normal") << "100APPLE" << "IMG_0001.HEIC" << true;
        // An empty folder is accepted, whereas an empty name is refused further down.
        QTest::newRow("sin carpeta") << "" << "IMG_0001.HEIC" << true;
        QTest::newRow("espacios y acentos") << "Fotos de Ána" << "mi foto .jpg" << true;
        QTest::newRow("barra en el nombre") << "100APPLE" << "../../.bashrc" << false;
        QTest::newRow("barra en la carpeta") << "a/b" << "IMG.JPG" << false;
        QTest::newRow("carpeta ..") << ".." << "IMG.JPG" << false;
        QTest::newRow("carpeta .") << "." << "IMG.JPG" << false;
        QTest::newRow("nombre ..") << "A" << ".." << false;
        QTest::newRow("nombre vacío") << "A" << "" << false;
        // Without its last extension, "...jpg" leaves "..", so the base is checked as well as the
        // full name.
        QTest::newRow("base ..") << "A" << "...jpg" << false;
        // The NUL is added as a QChar because a plain C string would end at it.
        QTest::newRow("NUL en el nombre") << "A" << QStringLiteral("IMG") + QChar(u'\0') + QStringLiteral(".JPG") << false;
        QTest::newRow("NUL en la carpeta") << QStringLiteral("A") + QChar(u'\0') << "IMG.JPG" << false;
    }

    void nombresSeguros()
    {
        QFETCH(QString, carpeta);
        QFETCH(QString, nombre);
        QFETCH(bool, seguro);
        FotoDelCarrete f;
        f.ruta = QStringLiteral("/DCIM/x");
        f.carpeta = carpeta;
        f.nombre = nombre;
        QCOMPARE(f.nombreSeguro(), seguro);
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(PruebaCarrete)
#include "tst_carrete.moc"
