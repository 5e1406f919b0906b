/*
 * Checks the reports on photo statistics, disk use and the monthly check-up, along with month
 * names, the saved list of apps and opening a folder. The first half calls InformesDelModelo
 * directly with made-up data and compares the report as lines of text made by comoTexto(). The
 * second half goes through a Modelo whose tools and engine are replaced by the fakes of Banco.
 * There the order matters: install the fakes, connect the phones, create the model, wait for its
 * first search and only then ask for a report, which arrives later through a callback. init() and
 * cleanup() give each row its own bench and key store.
 */
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "EscritorioFalso.h"
#include "EsperaDelModelo.h"

#include "core/InformesDelModelo.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "platform/Entorno.h"
#include "tasks/Diario.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace {

// kA is the phone that dispositivo() describes and the one the single-phone tests connect; kB
// serves when a second one is needed.
const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kB = QStringLiteral("00008120-000B2C3D4E5F6071");

// A colour is an optional index. None is written as "-" so that it cannot be confused with index
// 0, which is a real colour.
QString color(const std::optional<int> &c) { return c ? QString::number(*c) : QStringLiteral("-"); }

// A report as lines a test can compare: the cards, then each block with its
// bars indented, then the note, file and folder when present.
QStringList comoTexto(const Informe &i)
{
    QStringList l{i.titulo, i.subtitulo.value_or(QStringLiteral("(sin subtítulo)"))};
    // The four texts go into a single arg() call, which replaces all the marks at once. With
    // chained calls, a mark inside a value could be taken for the next place to fill.
    for (const auto &t : i.tarjetas)
        l << QStringLiteral("tarjeta %1|%2|%3|%4").arg(t.valor, t.etiqueta, t.icono, color(t.color));
    for (const auto &b : i.bloques) {
        l << QStringLiteral("bloque %1|%2|%3").arg(b.titulo, b.pie.value_or(QStringLiteral("-")),
                                                   b.porCategorias ? QStringLiteral("categorías") : QStringLiteral("-"));
        // Three decimals are enough to tell bars apart and hide the noise of floating point: 20 /
        // 128 = 0.15625 is written 0.156.
        for (const auto &r : b.barras)
            l << QStringLiteral("  %1|%2|%3|%4").arg(r.nombre, QString::number(r.proporcion, 'f', 3), r.texto, color(r.color));
    }
    // Each of these lines is added only when its field has a value, so a missing note or folder
    // also shows up as a difference.
    if (i.nota)
        l << QStringLiteral("nota ") + *i.nota;
    if (i.fichero)
        l << QStringLiteral("fichero ") + *i.fichero;
    if (i.carpeta)
        l << QStringLiteral("carpeta ") + *i.carpeta;
    return l;
}

// Wraps the data in the kind of notice the engine sends for statistics, so that a report can be
// built without running it.
Motor::Aviso aviso(const QJsonObject &datos)
{
    return Motor::Aviso{QStringLiteral("estadisticas"), datos};
}

// An empty free or total amount means that the phone has not given it, which is not the same as
// zero. The raw model iPhone14,5 has to appear as "iPhone 13" in the header of the monthly report.
Dispositivo dispositivo(std::optional<qint64> libres, std::optional<qint64> total = 128'000'000'000)
{
    Dispositivo d;
    d.id = kA;
    d.nombre = QStringLiteral("iPhone de Ana");
    d.modeloCrudo = QStringLiteral("iPhone14,5");
    d.sistema = QStringLiteral("17.5");
    d.libresBytes = libres;
    d.totalBytes = total;
    return d;
}

// Sets only the id and the name. The rest keeps the defaults of IPhoneFalso, from which come the
// 64 GB free, the model and the system that the tests through the model expect.
IPhoneFalso iphone(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    return i;
}

const QString kCuadro = QStringLiteral("Mis fotos|De lo que ya está copiado en el ordenador");

} // namespace

class PruebaInformesModelo : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Shared with Llavero, which holds it from init() until cleanup() takes it away.
    std::shared_ptr<AlmacenEnMemoria> almacen;

private Q_SLOTS:
    // Qt Test calls this before every row of a table, not once per slot, so nothing saved by one
    // row reaches the next. Passwords stored by a test go to the in-memory store.
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
    }

    // Runs after a failed row too, since a failed comparison just returns from the test slot. The
    // key store and the desktop are global and are detached before the bench goes away, so a fake
    // left by abrirEnFinder() does not outlive its test.
    void cleanup()
    {
        Llavero::ponerAlmacen(nullptr);
        Escritorio::poner(nullptr);
        banco.reset();
    }

    // A key is valid when it splits at the dashes into two non-empty parts and the second is a
    // month from 1 to 12. Any other key comes back unchanged in both forms, so odd data is still
    // visible in the report.
    void mesBonito_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("corto");
        QTest::addColumn<QString>("largo");
        QTest::newRow("marzo") << "2024-03" << "mar 2024" << "marzo de 2024";
        QTest::newRow("sin cero") << "2024-3" << "mar 2024" << "marzo de 2024";
        QTest::newRow("septiembre") << "2023-09" << "sept 2023" << "septiembre de 2023";
        // Only the month is checked; the part for the year is copied as it is, whatever it says.
        QTest::newRow("diciembre, año sin mirar") << "hace-12" << "dic hace" << "diciembre de hace";
        // Splitting gives empty pieces around the extra dashes. With those ignored, just 2024 and
        // 01 remain, which is a valid key.
        QTest::newRow("guiones de más") << "-2024--01-" << "ene 2024" << "enero de 2024";
        QTest::newRow("mes 13") << "2024-13" << "2024-13" << "2024-13";
        QTest::newRow("mes 0") << "2024-00" << "2024-00" << "2024-00";
        QTest::newRow("sin guion") << "202403" << "202403" << "202403";
        // Three parts are rejected even though the first two would make a month: a full date is
        // not a month key.
        QTest::newRow("tres trozos") << "2024-03-01" << "2024-03-01" << "2024-03-01";
        // QString::toInt() would accept a sign or a leading space and read 3 in this row and the
        // next, so the month needs a stricter check that it is made of digits.
        QTest::newRow("con signo") << "2024-+3" << "2024-+3" << "2024-+3";
        QTest::newRow("con espacio") << "2024- 3" << "2024- 3" << "2024- 3";
        QTest::newRow("vacía") << "" << "" << "";
    }

    void mesBonito()
    {
        QFETCH(QString, clave);
        QFETCH(QString, corto);
        QFETCH(QString, largo);
        // The flag picks the form: true for the short month of a bar label, false for the long one
        // with "de".
        QCOMPARE(Modelo::mesBonito(clave, true), corto);
        QCOMPARE(Modelo::mesBonito(clave, false), largo);
    }

    // Each row pairs the data of an engine notice with the lines expected from its report. The "@"
    // in the folder line stands for the base folder and is filled in by the test.
    void estadisticas_data()
    {
        QTest::addColumn<QJsonObject>("datos");
        QTest::addColumn<QStringList>("informe");

        QJsonObject veinteMeses;
        // Builds the months from January 2023 to August 2024 with 1 to 20 photos. The month is
        // padded to two digits because a QJsonObject keeps its keys sorted as text, and "2023-10"
        // would otherwise come before "2023-2".
        for (int i = 0; i < 20; ++i)
            veinteMeses.insert(QStringLiteral("%1-%2").arg(2023 + i / 12).arg(i % 12 + 1, 2, 10, QLatin1Char('0')), i + 1);
        QStringList barras;
        const QStringList cortos{"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sept", "oct", "nov", "dic"};
        // Only the last 14 of the 20 months get a bar, so the first is index 6, July 2023, with 7
        // photos. The fullest month has 20, which makes that bar 7 / 20 = 0.350.
        for (int i = 6; i < 20; ++i)
            barras << QStringLiteral("  %1 %2|%3|%4 fotos|-").arg(cortos[i % 12]).arg(2023 + i / 12)
                          .arg(QString::number((i + 1) / 20.0, 'f', 3)).arg(i + 1);
        // 10'000'000 bytes among 4 photos give 2,5 MB each. The months card counts all 20 months,
        // although the block shows 14.
        QTest::newRow("veinte meses")
            << QJsonObject{{"total", 4}, {"bytes", 10000000}, {"por_mes", veinteMeses}}
            << (QStringList{"Mis fotos", "De lo que ya está copiado en el ordenador", "tarjeta 4|Fotos y vídeos|photo.stack|0",
                            "tarjeta 10 MB|Ocupan|internaldrive|1", "tarjeta 2,5 MB|Cada una|scalemass|2",
                            "tarjeta 20|Meses|calendar|-",
                            "bloque Los últimos 14 meses con fotos|Cuántas hiciste cada mes|-"}
                << barras << QStringList{"carpeta @/Informes"});
        // A month whose count is not a number gets no bar but still counts in the card, hence 2
        // months there and a block title in singular for the single bar left.
        QTest::newRow("un mes de una foto, otro que no es número")
            << QJsonObject{{"total", 1},
                           {"bytes", 3000000},
                           {"por_mes", QJsonObject{{"2024-05", 1}, {"2024-06", "dos"}}}}
            << QStringList{"Mis fotos",
                           "De lo que ya está copiado en el ordenador",
                           "tarjeta 1|Fotos y vídeos|photo.stack|0",
                           "tarjeta 3 MB|Ocupan|internaldrive|1",
                           "tarjeta 3 MB|Cada una|scalemass|2",
                           "tarjeta 2|Meses|calendar|-",
                           "bloque El último mes con fotos|Cuántas hiciste cada mes|-",
                           "  may 2024|1.000|1 foto|-",
                           "carpeta @/Informes"};
        // With all the months at zero there is no largest one to measure the bars against, so the
        // block is left out. The missing total gives an average of 0 MB instead of a division by
        // zero, and a text where the list of large files should be counts as no list.
        QTest::newRow("meses a cero, sin total")
            << QJsonObject{{"bytes", 5000000}, {"por_mes", QJsonObject{{"2024-05", 0}, {"2024-13", 0}}}, {"pesadas", "x"}}
            << QStringList{"Mis fotos", "De lo que ya está copiado en el ordenador", "tarjeta 0|Fotos y vídeos|photo.stack|0",
                           "tarjeta 5 MB|Ocupan|internaldrive|1", "tarjeta 0 MB|Cada una|scalemass|2",
                           "tarjeta 2|Meses|calendar|-", "carpeta @/Informes"};
        // A month at zero keeps an empty bar as long as another month has photos. The invalid key
        // 2024-13 is shown as it came, because mesBonito() returns it untouched.
        QTest::newRow("un mes raro y un cero")
            << QJsonObject{{"total", 2}, {"por_mes", QJsonObject{{"2024-13", 2}, {"2024-01", 0}}}}
            << QStringList{"Mis fotos", "De lo que ya está copiado en el ordenador", "tarjeta 2|Fotos y vídeos|photo.stack|0",
                           "tarjeta 0 MB|Ocupan|internaldrive|1", "tarjeta 0 MB|Cada una|scalemass|2",
                           "tarjeta 2|Meses|calendar|-", "bloque Los últimos 2 meses con fotos|Cuántas hiciste cada mes|-",
                           "  ene 2024|0.000|0 fotos|-", "  2024-13|1.000|2 fotos|-", "carpeta @/Informes"};

        // Fifteen photos; the largest is the twelfth, beyond the ten shown.
        QJsonArray pesadas;
        QStringList barrasPesadas;
        for (int i = 1; i <= 15; ++i) {
            // File i takes i MB except the twelfth, with 20 MB. Bars are measured against the
            // largest of the whole list and not of the ten shown, so IMG_1 gets 1 / 20 = 0.050.
            const qint64 b = i == 12 ? 20000000 : i * 1000000;
            pesadas.append(QJsonObject{{"nombre", QStringLiteral("IMG_%1.HEIC").arg(i)}, {"bytes", double(b)}});
        }
        pesadas.replace(2, QJsonObject{{"bytes", 9000000}});   // no name: left out, but still counts for the scale
        // The first ten entries are taken before the nameless one is dropped. That leaves nine
        // bars, and IMG_11 does not move up to fill the gap.
        for (int i = 1; i <= 10; ++i) {
            if (i == 3)
                continue;
            barrasPesadas << QStringLiteral("  IMG_%1.HEIC|%2|%3 MB|-").arg(i).arg(QString::number(i / 20.0, 'f', 3)).arg(i);
        }
        QTest::newRow("las que más ocupan")
            << QJsonObject{{"total", 15}, {"bytes", 150000000}, {"pesadas", pesadas}}
            << (QStringList{"Mis fotos", "De lo que ya está copiado en el ordenador", "tarjeta 15|Fotos y vídeos|photo.stack|0",
                            "tarjeta 150 MB|Ocupan|internaldrive|1", "tarjeta 10 MB|Cada una|scalemass|2",
                            "tarjeta 0|Meses|calendar|-",
                            "bloque Las que más ocupan|Borrando estas es como más espacio se gana|-"}
                << barrasPesadas << QStringList{"carpeta @/Informes"});
        // A bar is coloured when its file takes more than half of the largest one: 500'001 of
        // 1'000'000 is, and exactly 500'000 is not. Both print 0.500, so only the colour tells
        // them apart. The same limit leaves the 10 MB of 20 in the row above without colour. The
        // entry whose name is a number is skipped.
        QTest::newRow("grandes en color")
            << QJsonObject{{"pesadas", QJsonArray{QJsonObject{{"nombre", "a"}, {"bytes", 1000000}},
                                                  QJsonObject{{"nombre", "b"}, {"bytes", 500001}},
                                                  QJsonObject{{"nombre", "c"}, {"bytes", 500000}},
                                                  QJsonObject{{"nombre", 4}, {"bytes", 10}}}}}
            << QStringList{"Mis fotos", "De lo que ya está copiado en el ordenador", "tarjeta 0|Fotos y vídeos|photo.stack|0",
                           "tarjeta 0 MB|Ocupan|internaldrive|1", "tarjeta 0 MB|Cada una|scalemass|2",
                           "tarjeta 0|Meses|calendar|-", "bloque Las que más ocupan|Borrando estas es como más espacio se gana|-",
                           "  a|1.000|1 MB|1", "  b|0.500|0,5 MB|1", "  c|0.500|0,5 MB|-", "carpeta @/Informes"};
        // A largest size of zero cannot serve as a scale, so the whole block disappears, as it
        // does with months that are all at zero.
        QTest::newRow("pesadas sin tamaño")
            << QJsonObject{{"pesadas", QJsonArray{QJsonObject{{"nombre", "a"}, {"bytes", 0}}}}}
            << QStringList{"Mis fotos", "De lo que ya está copiado en el ordenador", "tarjeta 0|Fotos y vídeos|photo.stack|0",
                           "tarjeta 0 MB|Ocupan|internaldrive|1", "tarjeta 0 MB|Cada una|scalemass|2",
                           "tarjeta 0|Meses|calendar|-", "carpeta @/Informes"};
    }

    void estadisticas()
    {
        QFETCH(QJsonObject, datos);
        QFETCH(QStringList, informe);
        QStringList esperado;
        // Works on a copy of each line, since replace() changes the string it is called on and the
        // fetched rows are const here.
        for (const QString &l : informe)
            esperado << QString(l).replace(QLatin1Char('@'), QStringLiteral("/base"));
        QCOMPARE(comoTexto(InformesDelModelo::estadisticas(aviso(datos), QStringLiteral("/base"))), esperado);
    }

    void estadisticasFallidas()
    {
        // With no notice at all the report is a title and an explanation, without cards full of
        // zeros or a folder to open. The parentheses around the list keep the macro from taking
        // its commas as separate arguments.
        QCOMPARE(comoTexto(InformesDelModelo::estadisticas(std::nullopt, QStringLiteral("/base"))),
                 (QStringList{"Mis fotos", "No he podido calcularlo."}));
    }

    // What is occupied is the total less what is free, and apps are what remains after the photos.
    // In the normal row that is 128 - 64 = 64 GB occupied and 64 - 20 = 44 GB for apps, or 44 /
    // 128 = 34%.
    void reparto_data()
    {
        QTest::addColumn<qint64>("libres");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("fotos");
        QTest::addColumn<QStringList>("informe");
        // The "%1" is left open on purpose and each row fills in the size of its photos.
        const QString nota = QStringLiteral("nota Las fotos son 1234 archivos. Si las copias al ordenador y luego usas «Liberar "
                                            "espacio», recuperas esos %1 en el iPhone.");
        QTest::newRow("normal")
            << qint64(64'000'000'000) << qint64(128'000'000'000) << qint64(20'000'000'000)
            << QStringList{"Qué ocupa tu iPhone", "iPhone de Ana", "tarjeta 64 GB|Libre|checkmark.circle|2",
                           "tarjeta 64 GB|Ocupado|internaldrive|-", "tarjeta 128 GB|Capacidad|iphone.gen3|-",
                           "bloque El reparto del disco|Cada barra lleva su tamaño y su porcentaje del total|categorías",
                           "  Fotos y vídeos|0.156|20 GB · 16%|0", "  Apps, mensajes y sistema|0.344|44 GB · 34%|1",
                           "  Libre|0.500|64 GB · 50%|2", nota.arg("20 GB")};
        // The photos measure 6 GB but just over 5 GB are occupied, so the share of apps stops at
        // zero instead of going negative. One byte short of 5'000'000'000 free, the card already
        // loses its green colour, though its text still rounds to 5 GB.
        QTest::newRow("fotos por encima de lo ocupado, poco libre")
            << qint64(4'999'999'999) << qint64(10'000'000'000) << qint64(6'000'000'000)
            << QStringList{"Qué ocupa tu iPhone", "iPhone de Ana", "tarjeta 5 GB|Libre|checkmark.circle|-",
                           "tarjeta 5 GB|Ocupado|internaldrive|-", "tarjeta 10 GB|Capacidad|iphone.gen3|-",
                           "bloque El reparto del disco|Cada barra lleva su tamaño y su porcentaje del total|categorías",
                           "  Fotos y vídeos|0.600|6 GB · 60%|0", "  Apps, mensajes y sistema|0.000|0 MB · 0%|1",
                           "  Libre|0.500|5 GB · 50%|2", nota.arg("6 GB")};
        // A capacity of zero gives empty bars and a dash for the percentage, which avoids dividing
        // by zero.
        QTest::newRow("capacidad cero")
            << qint64(0) << qint64(0) << qint64(0)
            << QStringList{"Qué ocupa tu iPhone", "iPhone de Ana", "tarjeta 0 MB|Libre|checkmark.circle|-",
                           "tarjeta 0 MB|Ocupado|internaldrive|-", "tarjeta 0 MB|Capacidad|iphone.gen3|-",
                           "bloque El reparto del disco|Cada barra lleva su tamaño y su porcentaje del total|categorías",
                           "  Fotos y vídeos|0.000|0 MB · —|0", "  Apps, mensajes y sistema|0.000|0 MB · —|1",
                           "  Libre|0.000|0 MB · —|2", nota.arg("0 MB")};
    }

    void reparto()
    {
        QFETCH(qint64, libres);
        QFETCH(qint64, total);
        QFETCH(qint64, fotos);
        QFETCH(QStringList, informe);
        // The number of files is the same for all rows and appears in the note without a dot, as
        // "1234 archivos".
        QCOMPARE(comoTexto(InformesDelModelo::reparto(dispositivo(libres, total), fotos, 1234)), informe);
    }

    // The optional columns matter as much as the figures: an empty one means not known, and each
    // row checks that it is reported in its own way and not as a zero.
    void delMes_data()
    {
        QTest::addColumn<std::optional<qint64>>("libres");
        QTest::addColumn<std::optional<int>>("salud");
        QTest::addColumn<std::optional<int>>("ciclos");
        QTest::addColumn<std::optional<int>>("dias");
        QTest::addColumn<bool>("hayCopia");
        QTest::addColumn<std::optional<bool>>("cifrada");   // none: the iPhone has not said
        QTest::addColumn<qint64>("copiadas");
        QTest::addColumn<QStringList>("informe");

        // The header joins the phone's name, its commercial model and its system, and it is the
        // same for all rows because dispositivo() fixes the three.
        const QString cabecera = QStringLiteral("iPhone de Ana · iPhone 13 · iOS 17.5");
        const QString bloque = QStringLiteral("bloque Lo que hay que vigilar|Barra llena es que está bien|categorías");
        // Two rows share this report. A phone known to encrypt its backups and one that has not
        // said must give exactly the same text, since only a known "no" brings the warning.
        const QStringList enOrden{"Cómo está todo", cabecera, "tarjeta 64 GB|Libre en el iPhone|internaldrive|2",
                                  "tarjeta 92%|Salud de la batería|heart.text.square|2",
                                  "tarjeta 120|Fotos a salvo en el ordenador|photo.on.rectangle|0",
                                  "tarjeta 3 d|Última copia|externaldrive.badge.timemachine|-", bloque,
                                  "  Copia de seguridad|1.000|Al día|2", "  Fotos guardadas|1.000|120 en el ordenador|2",
                                  "  Espacio en el iPhone|1.000|64 GB|2", "  Batería|1.000|92% · 310 ciclos|2",
                                  "nota Está todo en orden."};
        QTest::newRow("todo en orden")
            << std::optional<qint64>(64'000'000'000) << std::optional<int>(92) << std::optional<int>(310)
            << std::optional<int>(3) << true << std::optional<bool>(true) << qint64(120) << enOrden;
        // An iPhone that has not said whether it encrypts, with no password
        // kept: nothing is said of it, least of all that it does not.
        QTest::newRow("sin saber si cifra")
            << std::optional<qint64>(64'000'000'000) << std::optional<int>(92) << std::optional<int>(310)
            << std::optional<int>(3) << true << std::optional<bool>() << qint64(120) << enOrden;
        // With no health figure the battery reads "sin medir" and stays green, and the 10 cycles
        // are not mentioned. A backup from 0 days ago is "Hoy" and not "0 d".
        QTest::newRow("salud sin medir, copia de hoy")
            << std::optional<qint64>(64'000'000'000) << std::optional<int>() << std::optional<int>(10)
            << std::optional<int>(0) << true << std::optional<bool>(true) << qint64(1)
            << QStringList{"Cómo está todo", cabecera, "tarjeta 64 GB|Libre en el iPhone|internaldrive|2",
                           "tarjeta —|Salud de la batería|heart.text.square|2",
                           "tarjeta 1|Fotos a salvo en el ordenador|photo.on.rectangle|0",
                           "tarjeta Hoy|Última copia|externaldrive.badge.timemachine|-", bloque,
                           "  Copia de seguridad|1.000|Al día|2", "  Fotos guardadas|1.000|1 en el ordenador|2",
                           "  Espacio en el iPhone|1.000|64 GB|2", "  Batería|1.000|sin medir|2", "nota Está todo en orden."};
        // Everything is wrong at once, which fixes the order of the advice: backup, space, battery
        // and encryption, separated by blank lines. The 2 days are ignored because there is no
        // backup. Unknown free space counts as little space, and 79% is just under the limit of
        // 80.
        QTest::newRow("sin copia ni nada")
            << std::optional<qint64>() << std::optional<int>(79) << std::optional<int>() << std::optional<int>(2) << false
            << std::optional<bool>(false) << qint64(0)
            << QStringList{"Cómo está todo", cabecera, "tarjeta —|Libre en el iPhone|internaldrive|1",
                           "tarjeta 79%|Salud de la batería|heart.text.square|1",
                           "tarjeta 0|Fotos a salvo en el ordenador|photo.on.rectangle|0",
                           "tarjeta Ninguna|Última copia|externaldrive.badge.timemachine|1", bloque,
                           "  Copia de seguridad|0.250|No tienes|1", "  Fotos guardadas|0.250|Ninguna copiada|1",
                           "  Espacio en el iPhone|0.250|—|1", "  Batería|0.250|79%|1",
                           "nota Haz una copia de seguridad: es lo único que te devuelve mensajes y WhatsApp si pierdes el "
                           "iPhone.\n\nTe queda poco espacio en el iPhone. Copia las fotos al ordenador y usa «Liberar espacio»."
                           "\n\nLa batería está por debajo del 80%: Apple considera que toca cambiarla.\n\nTus copias no "
                           "van cifradas: no incluyen el Llavero ni Salud."};
        // Exactly 5,000,000,000 free: a green card, a quarter bar and the warning.
        QTest::newRow("copia vieja, justo en el límite")
            << std::optional<qint64>(5'000'000'000) << std::optional<int>(80) << std::optional<int>()
            << std::optional<int>(30) << true << std::optional<bool>(true) << qint64(5)
            << QStringList{"Cómo está todo", cabecera, "tarjeta 5 GB|Libre en el iPhone|internaldrive|2",
                           "tarjeta 80%|Salud de la batería|heart.text.square|2",
                           "tarjeta 5|Fotos a salvo en el ordenador|photo.on.rectangle|0",
                           "tarjeta 30 d|Última copia|externaldrive.badge.timemachine|-", bloque,
                           "  Copia de seguridad|0.250|Vieja|1", "  Fotos guardadas|1.000|5 en el ordenador|2",
                           "  Espacio en el iPhone|0.250|5 GB|1", "  Batería|1.000|80%|2",
                           "nota Tu copia tiene 30 días. Conviene repetirla.\n\nTe queda poco espacio en el iPhone. Copia "
                           "las fotos al ordenador y usa «Liberar espacio»."};
        // There is a backup but its age is unknown, so the card can say just "Sí". The bar counts
        // it as old, while the advice that quotes a number of days is left out.
        QTest::newRow("copia sin fecha")
            << std::optional<qint64>(6'000'000'000) << std::optional<int>(90) << std::optional<int>()
            << std::optional<int>() << true << std::optional<bool>(true) << qint64(5)
            << QStringList{"Cómo está todo", cabecera, "tarjeta 6 GB|Libre en el iPhone|internaldrive|2",
                           "tarjeta 90%|Salud de la batería|heart.text.square|2",
                           "tarjeta 5|Fotos a salvo en el ordenador|photo.on.rectangle|0",
                           "tarjeta Sí|Última copia|externaldrive.badge.timemachine|-", bloque,
                           "  Copia de seguridad|0.250|Vieja|1", "  Fotos guardadas|1.000|5 en el ordenador|2",
                           "  Espacio en el iPhone|1.000|6 GB|2", "  Batería|1.000|90%|2", "nota Está todo en orden."};
    }

    // Gathers the columns into one Chequeo. copiaSinSaber stays empty here and has its own test
    // below; the total capacity is the default of dispositivo().
    void delMes()
    {
        QFETCH(std::optional<qint64>, libres);
        QFETCH(std::optional<int>, salud);
        QFETCH(std::optional<int>, ciclos);
        QFETCH(std::optional<int>, dias);
        QFETCH(bool, hayCopia);
        QFETCH(std::optional<bool>, cifrada);
        QFETCH(qint64, copiadas);
        QFETCH(QStringList, informe);
        InformesDelModelo::Chequeo c;
        c.dispositivo = dispositivo(libres);
        c.salud = salud;
        c.ciclos = ciclos;
        c.dias = dias;
        c.hayCopia = hayCopia;
        c.cifrada = cifrada;
        c.copiadas = copiadas;
        QCOMPARE(comoTexto(InformesDelModelo::delMes(c)), informe);
    }

    // A backup whose status could not be read is not known: the report says
    // why, and neither that there is none nor that it is old.
    void delMesSinSaberLaCopia()
    {
        // dias is left empty and hayCopia is true, the same state as in the row of a backup
        // without a date. What changes the result is copiaSinSaber, which takes precedence: the
        // card says "No lo sé", the bar "Sin saber", and the reason is the whole note.
        InformesDelModelo::Chequeo c;
        c.dispositivo = dispositivo(64'000'000'000);
        c.salud = 92;
        c.hayCopia = true;
        c.cifrada = true;
        c.copiadas = 3;
        c.copiaSinSaber = QStringLiteral("No he podido leer el estado de la copia de seguridad (/x/Status.plist): está dañado.");
        QCOMPARE(comoTexto(InformesDelModelo::delMes(c)),
                 (QStringList{"Cómo está todo", "iPhone de Ana · iPhone 13 · iOS 17.5",
                              "tarjeta 64 GB|Libre en el iPhone|internaldrive|2",
                              "tarjeta 92%|Salud de la batería|heart.text.square|2",
                              "tarjeta 3|Fotos a salvo en el ordenador|photo.on.rectangle|0",
                              "tarjeta No lo sé|Última copia|externaldrive.badge.timemachine|1",
                              "bloque Lo que hay que vigilar|Barra llena es que está bien|categorías",
                              "  Copia de seguridad|0.250|Sin saber|1", "  Fotos guardadas|1.000|3 en el ordenador|2",
                              "  Espacio en el iPhone|1.000|64 GB|2", "  Batería|1.000|92%|2",
                              "nota " + *c.copiaSinSaber}));
    }

    // --- Through the model, against the fake engine --------------------------

    // A locked iPhone does not let its encryption be read, and no password is
    // kept here: the report says nothing of encryption, least of all that
    // the backups go unencrypted.
    void informeDelMesSinSaberSiCifra()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        IPhoneFalso ana = iphone(kA, QStringLiteral("Ana"));
        // Being locked is what keeps the fake phone from telling whether it encrypts.
        ana.bloqueado = true;
        banco->conectarIPhones({ana});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        QVERIFY(m.seleccionado());
        // Counts how many times the tool was asked for WillEncrypt. The result of contains() is
        // added as 0 or 1 for each recorded call.
        auto lecturas = [&] {
            int n = 0;
            for (const QJsonObject &l : banco->llamadas(QStringLiteral("ideviceinfo")))
                n += l.value(QStringLiteral("argv")).toArray().contains(QJsonValue(QStringLiteral("WillEncrypt")));
            return n;
        };
        // The question must have been asked before the answer is judged. Otherwise the empty value
        // checked below could just mean that the model had not got that far.
        QTRY_VERIFY(lecturas() >= 1);
        // Waits for the model to settle, so that the answer to that question has been handled too.
        QVERIFY(EsperaDelModelo::enCalma(m));
        QCOMPARE(m.cifraLasCopias(), std::optional<bool>());

        std::optional<Informe> recibido;
        // The callback writes into a local variable by reference, and the wait that follows keeps
        // the event loop running until the report arrives.
        m.informeDelMes([&](const Informe &i) { recibido = i; });
        QTRY_VERIFY(recibido.has_value());
        QVERIFY(recibido->nota);
        // "cifradas" is the word used by the warning about backups without encryption, so its
        // absence shows that the warning was not given.
        QVERIFY2(!recibido->nota->contains(QStringLiteral("cifradas")), qPrintable(*recibido->nota));
    }

    // Follows the statistics from the request to the finished report, including the arguments the
    // engine is started with.
    void estadisticasDelModelo()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->instalarPythonPipx();
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        // Two answers: the last one decides.
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"prefijo", QJsonArray{"estadisticas"}},
                                                                          {"pasos", QJsonArray{
            QJsonObject{{"json", QJsonObject{{"tipo", "estadisticas"}, {"total", 1}}}},
            QJsonObject{{"linea", "progreso sin más"}},
            QJsonObject{{"json", QJsonObject{{"tipo", "estadisticas"}, {"total", 7}, {"bytes", 7000000}}}},
            QJsonObject{{"json", QJsonObject{{"tipo", "otra"}, {"total", 9}}}}}}, {"estado", 3}}});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        std::optional<Informe> recibido;
        m.verEstadisticas([&](const Informe &i) { recibido = i; });
        QTRY_VERIFY_WITH_TIMEOUT(recibido.has_value(), 10000);
        // The engine first answers a total of 1, then 7, then a notice of another type with 9, and
        // ends with state 3. The report must show 7: other types are passed over, and the failed
        // ending does not discard an answer already given. The average is 7'000'000 / 7 = 1 MB.
        QCOMPARE(comoTexto(*recibido),
                 (QStringList{"Mis fotos", "De lo que ya está copiado en el ordenador", "tarjeta 7|Fotos y vídeos|photo.stack|0",
                              "tarjeta 7 MB|Ocupan|internaldrive|1", "tarjeta 1 MB|Cada una|scalemass|2",
                              "tarjeta 0|Meses|calendar|-", "carpeta " + m.carpetaBase() + "/Informes"}));
        // One request must start the engine exactly once.
        const auto llamadas = banco->llamadasA(QStringLiteral("motor"), QStringLiteral("estadisticas"));
        QCOMPARE(llamadas.size(), 1);
        // The arguments go by position: the command, "x" in the place where inventario takes the
        // phone's id, the folder of photos and the file for the result.
        QCOMPARE(llamadas[0].value("argv").toArray(),
                 (QJsonArray{"estadisticas", "x", m.carpetaFotos(), m.carpetaBase() + "/Informes/estadisticas.json"}));
    }

    // Tells apart two failures: without an interpreter the callback is not called, while an engine
    // that runs and says nothing yields the report that explains it.
    void estadisticasSinRespuestaYSinMotor()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        int veces = 0;
        // Without the engine's interpreter nothing is delivered at all.
        m.verEstadisticas([&](const Informe &) { ++veces; });
        m.verReparto([&](const Informe &) { ++veces; });
        // There is no signal to wait for when nothing should happen, so the event loop is given a
        // fixed time in which a stray callback would show up.
        QTest::qWait(300);
        QCOMPARE(veces, 0);

        // The interpreter is installed with the same model still alive, so the model has to look
        // for it again at each request and not just when it is created. No answer was scripted,
        // hence the failure report.
        banco->instalarPythonPipx();
        std::optional<Informe> recibido;
        m.verEstadisticas([&](const Informe &i) { recibido = i; });
        QTRY_VERIFY_WITH_TIMEOUT(recibido.has_value(), 10000);
        QCOMPARE(comoTexto(*recibido), (QStringList{"Mis fotos", "No he podido calcularlo."}));
    }

    void repartoDelModelo_data()
    {
        QTest::addColumn<bool>("conInventario");
        QTest::addColumn<QString>("barra");   // the first bar
        QTest::addColumn<QString>("nota");
        // 20 GB of the 128 GB that the fake phone declares are 0.156, the same share as in the
        // normal row of reparto_data().
        QTest::newRow("con inventario") << true << "  Fotos y vídeos|0.156|20 GB · 16%|0"
                                        << "nota Las fotos son 3000 archivos.";
        // An engine that says nothing measured nothing: no "0 MB" of photos.
        QTest::newRow("sin inventario") << false << "  Ocupado|0.500|64 GB · 50%|1"
                                        << "nota " + InformesDelModelo::kFotosSinMedir;
    }

    void repartoDelModelo()
    {
        QFETCH(bool, conInventario);
        QFETCH(QString, barra);
        QFETCH(QString, nota);
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->instalarPythonPipx();
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        QJsonArray pasos;
        // Without an inventory the list of steps stays empty, so the engine does run but ends
        // without a word.
        if (conInventario)
            pasos.append(QJsonObject{{"datos", QJsonObject{{"bytes", 20000000000.0}, {"ficheros", 3000}}},
                                     {"aviso", QJsonObject{{"tipo", "inventario"}}}});
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"prefijo", QJsonArray{"inventario"}}, {"pasos", pasos}}});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        std::optional<Informe> recibido;
        m.verReparto([&](const Informe &i) { recibido = i; });
        QTRY_VERIFY_WITH_TIMEOUT(recibido.has_value(), 10000);
        const QStringList texto = comoTexto(*recibido);
        QCOMPARE(texto.at(1), QStringLiteral("Ana"));
        QCOMPARE(texto.at(6), barra);
        // Only the start of the note is compared, because advice may follow it.
        QVERIFY2(texto.last().startsWith(nota), qPrintable(texto.last()));
        const auto llamadas = banco->llamadasA(QStringLiteral("motor"), QStringLiteral("inventario"));
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(llamadas.at(0).value("argv").toArray(), (QJsonArray{"inventario", kA}));
    }

    // The fake engine sleeps for 0.8 seconds, which leaves time to choose another phone before the
    // reading ends. A result that belongs to the earlier phone must not be shown as if it were
    // that of the new one.
    void repartoDeOtroIPhoneNoSeEntrega()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->instalarPythonPipx();
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"prefijo", QJsonArray{"inventario"}},
                                                                          {"pasos", QJsonArray{QJsonObject{{"dormir", 0.8}}}}}});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        int veces = 0;
        m.verReparto([&](const Informe &) { ++veces; });
        // The selection changes right after the request, while the engine is still busy with the
        // first phone.
        m.elegir(kB);
        // Makes sure that the engine really started. Without this, the pool could be idle because
        // nothing had begun, and the count of zero would prove nothing.
        QTRY_COMPARE(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("inventario")).size(), 1);
        // The reading is over once the pool is idle; its result is then queued
        // for this thread, and a short wait shows it was dropped.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(kEsperaMaxima));
        QTest::qWait(200);
        QCOMPARE(veces, 0);
    }

    // Checks where the monthly figures come from when the model collects them: photos counted on
    // disk, backups found by their folder, and battery values kept by the model.
    void informeDelMesDelModelo()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        // Three of the four files count: subfolders are searched and videos included, but the name
        // that begins with a dot is skipped. That is the 3 in the photos card.
        for (const char *f : {"a.jpg", "2024/b.heic", "2024/c.mov", ".oculto"})
            banco->escribirFichero(m.carpetaFotos() + QLatin1Char('/') + QString::fromLatin1(f), "x");
        // Only the other iPhone has a backup here.
        banco->escribirFichero(m.carpetaCopias() + QLatin1Char('/') + kB + QStringLiteral("/Manifest.db"));
        // The backups are read apart from the first search, so the report must wait for them or it
        // could be built from an older list.
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
        // Health and cycles are set by hand, so that the test does not depend on reading a
        // battery.
        m.ponerBateriaSalud(91);
        m.ponerBateriaCiclos(200);
        // With a password kept for this phone, the note expected below has no warning about
        // encryption.
        QVERIFY(Llavero::guardar(QStringLiteral("secreta"), kA));

        std::optional<Informe> recibido;
        m.informeDelMes([&](const Informe &i) { recibido = i; });
        QTRY_VERIFY_WITH_TIMEOUT(recibido.has_value(), 10000);
        // The backup of the other phone must not count: this one still reads "Ninguna" and gets
        // the advice to make one.
        QCOMPARE(comoTexto(*recibido),
                 (QStringList{"Cómo está todo", "Ana · iPhone 13 · iOS 17.5",
                              "tarjeta 64 GB|Libre en el iPhone|internaldrive|2",
                              "tarjeta 91%|Salud de la batería|heart.text.square|2",
                              "tarjeta 3|Fotos a salvo en el ordenador|photo.on.rectangle|0",
                              "tarjeta Ninguna|Última copia|externaldrive.badge.timemachine|1",
                              "bloque Lo que hay que vigilar|Barra llena es que está bien|categorías",
                              "  Copia de seguridad|0.250|No tienes|1", "  Fotos guardadas|1.000|3 en el ordenador|2",
                              "  Espacio en el iPhone|1.000|64 GB|2", "  Batería|1.000|91% · 200 ciclos|2",
                              "nota Haz una copia de seguridad: es lo único que te devuelve mensajes y WhatsApp si pierdes "
                              "el iPhone."}));

        // With its own backup from today it is all in order.
        const QString manifiesto = m.carpetaCopias() + QLatin1Char('/') + kA + QStringLiteral("/Manifest.db");
        banco->escribirFichero(manifiesto);
        // The age of a backup is taken from the date of this file, measured against the clock of
        // the bench. One hour earlier is 0 days, which the card shows as "Hoy".
        banco->ponerFechaModificacion(manifiesto, banco->hora().addSecs(-3600));
        // The new folder is not noticed until the list of backups has been read again.
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
        // Emptied so that the wait below is for the second report; with the first one still there
        // it would end at once.
        recibido.reset();
        m.informeDelMes([&](const Informe &i) { recibido = i; });
        QTRY_VERIFY_WITH_TIMEOUT(recibido.has_value(), 10000);
        QCOMPARE(recibido->tarjetas.at(3).valor, QStringLiteral("Hoy"));
        QCOMPARE(recibido->nota, std::optional<QString>(QStringLiteral("Está todo en orden.")));
    }

    // Checks the text file with the list of apps: when it is written, where it goes and how each
    // app is laid out.
    void listaDeApps()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        // The slash in the name is deliberate, since it would split the folder in two if used as
        // it is.
        IPhoneFalso ana = iphone(kA, QStringLiteral("iPhone de Ana/2"));
        banco->conectarIPhones({ana});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        // With no apps read yet there is nothing to save, and an empty result says so instead of
        // naming a file.
        QCOMPARE(m.guardarListaApps(), std::nullopt);

        // The second app lacks a version and a size, to show how the gaps are written.
        m.ponerApps({AppIPhone{QStringLiteral("es.banco"), QStringLiteral("Banco"), QStringLiteral("3.2"), 150'000'000},
                     AppIPhone{QStringLiteral("es.notas"), QStringLiteral("Notas"), QString(), std::nullopt}});
        // A list of the same day already there is replaced.
        const QString ruta = Entorno::carpetaRaiz() + QStringLiteral("/iPhone de Ana-2/Mis apps 2026-12-14.txt");
        // The folder carries "-" where the name has "/". The old contents are there to show that
        // the file is written anew and not appended to.
        banco->escribirFichero(ruta, "lista vieja");
        QCOMPARE(m.guardarListaApps(), std::optional<QString>(ruta));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The heading keeps the name with its slash, because only the path needs the change. An
        // app without a version leaves empty parentheses, and one without a size ends its line
        // there, with no dash.
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 QStringLiteral("MIS APPS — iPhone de Ana/2 — 2026-12-14\n2 apps instaladas\n\n"
                                "Banco  (3.2)  —  150 MB\n    es.banco\n"
                                "Notas  ()\n    es.notas\n"));
    }

    void abrirEnFinder()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({});
        // From here on, requests to the desktop are noted in a list instead of opening anything.
        // cleanup() removes the fake.
        auto escritorio = EscritorioFalso::instalar();
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        // Neither of these two folders exists yet, so the call has to create the whole path.
        const QString carpeta = banco->raiz() + QStringLiteral("/nueva/carpeta");
        m.abrirEnFinder(carpeta);
        QVERIFY(QFileInfo(carpeta).isDir());
        // The folder must exist by the time it is shown, and it must be asked for exactly once
        // with its full path.
        QCOMPARE(escritorio->pedidos, QStringList{QStringLiteral("mostrar ") + carpeta});
    }
};

// The model needs an event loop for its callbacks, and the QCoreApplication created here is enough
// for that without a display.
QTEST_GUILESS_MAIN(PruebaInformesModelo)
#include "tst_informesmodelo.moc"
