/*
 * Checks how the engine's one-line JSON notices become a list of data parts, and how those parts
 * are then deleted or copied. Before each test, init lays out a small data folder with a second
 * folder outside it, so every path check has something to accept and something to refuse. The
 * table-driven tests pass text straight to the reader, while the later ones drive a Tarea against
 * a scripted engine and look at both the arguments it received and the answer that came back. The
 * copy tests work on real files and compare what is on disk afterwards.
 */
#include "Banco.h"
#include "CorridaDePrueba.h"

#include "backupdata/CopiarDatos.h"
#include "backupdata/ParteDeDatos.h"
#include "core/Formato.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

namespace {

// Compact output keeps a notice on a single line. The indented form would spread it over several,
// and lectura joins notices with a newline between them.
QString lineaJson(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// A part with every key present and of the right type. Rows that need a bad part start from this
// one and spoil a single key, so the result can be blamed on that key alone.
QJsonObject parte(const QString &ruta, const QString &nombre)
{
    return {{"ruta", ruta}, {"nombre", nombre}, {"explicacion", "x"}, {"bytes", 10}, {"ficheros", 1},
            {"cuantos", 1}, {"unidad", "cosas"}, {"es_carpeta", false}};
}

// The total is given separately and need not match the parts: each one says 10 bytes, yet a row
// can announce 99. That lets the tests tell a total taken from the notice from one summed up.
QJsonObject inventario(const QJsonArray &partes, qint64 total)
{
    return {{"tipo", "inventario_datos"}, {"partes", partes}, {"bytes_total", total}};
}

// Keeps the order of the list, so comparing names also checks the order of the parts.
QStringList nombres(const QList<ParteDeDatos> &partes)
{
    QStringList r;
    for (const ParteDeDatos &p : partes)
        r << p.nombre;
    return r;
}

} // namespace

// The fields hold good values only between init and cleanup. Qt Test calls a _data function before
// init, so rows cannot use datos or fuera and carry %1 and %2 instead, which the test body fills
// in.
class PruebaInventario : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    QString datos;    // the data folder, with Notas.txt, Contactos.csv and Mensajes/
    QString fuera;    // a folder beside it, with secreto.txt

private Q_SLOTS:
    // Qt Test runs this before each row of a table as well as before each plain test, so what one
    // row adds to the folders is not meant to reach the next.
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        // The folder sits three levels below home and has a space in its name. The depth matters
        // to the row in rutasDeFuera_data that climbs out with three "..", and the space shows
        // that paths travel as whole arguments.
        datos = banco->home() + QStringLiteral("/Brezal/Ana/Mis datos");
        fuera = banco->home() + QStringLiteral("/otra");
        banco->escribirFichero(datos + QStringLiteral("/Notas.txt"), "nota\n");
        banco->escribirFichero(datos + QStringLiteral("/Contactos.csv"), "a;b\n");
        banco->escribirFichero(datos + QStringLiteral("/Mensajes/Ana.txt"), "hola\n");
        banco->escribirFichero(fuera + QStringLiteral("/secreto.txt"), "no\n");
    }

    // Undoes init in reverse: the Diario is reset while the Banco still exists, and only then is
    // the Banco destroyed.
    void cleanup()
    {
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // What the notices say becomes the parts, in the engine's order.
    void lectura_data()
    {
        QTest::addColumn<QStringList>("lineas");
        QTest::addColumn<QStringList>("esperados");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("respondio");   // false: a failure, no word on the folder

        const QString notas = QStringLiteral("%1/Notas.txt");
        const QString contactos = QStringLiteral("%1/Contactos.csv");
        auto linea = [](const QJsonArray &partes, qint64 total) { return lineaJson(inventario(partes, total)); };

        // The parts add up to 20 bytes but the expected total is 99, the figure in the notice.
        QTest::newRow("una") << QStringList{linea({parte(notas, "Notas"), parte(contactos, "Contactos")}, 99)}
                             << QStringList{"Notas", "Contactos"} << qint64(99) << true;
        // A later valid notice replaces the earlier one entirely, parts and total alike; the lists
        // are not merged.
        QTest::newRow("la segunda manda")
            << QStringList{linea({parte(notas, "Notas")}, 5), linea({parte(contactos, "Contactos")}, 7)}
            << QStringList{"Contactos"} << qint64(7) << true;
        // A part without a name is dropped alone. The notice still counts, with its other part and
        // its total.
        QJsonObject sinNombre = parte(notas, "Notas");
        sinNombre.remove("nombre");
        QTest::newRow("sin nombre se cae") << QStringList{linea({sinNombre, parte(contactos, "Contactos")}, 1)}
                                           << QStringList{"Contactos"} << qint64(1) << true;
        // A path of the wrong type also costs only that part, so the result is an empty list that
        // still has its total of 1 and no failure.
        QJsonObject rutaNumero = parte(notas, "Notas");
        rutaNumero["ruta"] = 3;
        QTest::newRow("ruta que no es texto") << QStringList{linea({rutaNumero}, 1)} << QStringList{} << qint64(1) << true;
        // The stray 4 is not an object, and that discards the whole second notice, including its
        // good part and its total of 8. The first notice therefore stands, with Notas and 3.
        QTest::newRow("un elemento que no es objeto anula el aviso")
            << QStringList{linea({parte(notas, "Notas")}, 3),
                           lineaJson({{"tipo", "inventario_datos"}, {"partes", QJsonArray{parte(contactos, "Contactos"), 4}},
                                      {"bytes_total", 8}})}
            << QStringList{"Notas"} << qint64(3) << true;
        // None of these four lines counts as an answer: broken JSON, plain text, another type, and
        // the right type with a "partes" that is not a list. The result is a failure, not an empty
        // folder.
        QTest::newRow("otro tipo y líneas rotas")
            << QStringList{"{no es json", "texto suelto", lineaJson({{"tipo", "progreso"}, {"partes", QJsonArray{}}}),
                           lineaJson({{"tipo", "inventario_datos"}, {"partes", "nada"}})}
            << QStringList{} << qint64(0) << false;
        QTest::newRow("sin salida") << QStringList{} << QStringList{} << qint64(0) << false;
        // Differs from the row above only in that a notice did arrive. An empty folder must not be
        // reported as a failure.
        QTest::newRow("una lista vacía es una respuesta")
            << QStringList{linea({}, 0)} << QStringList{} << qint64(0) << true;
        QTest::newRow("sin total") << QStringList{lineaJson({{"tipo", "inventario_datos"}, {"partes", QJsonArray{parte(notas, "Notas")}}})}
                                   << QStringList{"Notas"} << qint64(0) << true;
    }

    void lectura()
    {
        QFETCH(QStringList, lineas);
        QFETCH(QStringList, esperados);
        QFETCH(qint64, total);
        QFETCH(bool, respondio);
        // Replaces every %1 in the joined text at once. The folder goes into JSON that is already
        // written, so its path must hold no quote or backslash, which would need escaping there.
        const QString salida = lineas.join(QLatin1Char('\n')).arg(datos);
        const InventarioDatos r = InventarioDatos::leer(salida, datos);
        QCOMPARE(nombres(r.partes), esperados);
        QCOMPARE(r.total, total);
        // An answer leaves fallo empty even when the list of parts is empty too.
        QCOMPARE(r.fallo, respondio ? std::nullopt : std::optional(InventarioDatos::kSinRespuesta));
    }

    // Each field takes its value or its default, one by one.
    void campos()
    {
        // Wrong types fall back to defaults: a number as explanation gives empty text, and a word
        // as bytes gives 0. The 3.9 must come out as 3, which QJsonValue::toInt would not do,
        // since it returns its default for a number that is not whole.
        QJsonObject o{{"ruta", datos + "/Mensajes"}, {"nombre", "Mensajes"}, {"explicacion", 5}, {"bytes", "mucho"},
                      {"ficheros", 3.9}, {"cuantos", 12}, {"unidad", "chats"}, {"es_carpeta", true}};
        auto p = ParteDeDatos::desdeJson(o);
        QVERIFY(p);
        QCOMPARE(p->explicacion, QString());
        QCOMPARE(p->bytes, 0);
        QCOMPARE(p->ficheros, 3);
        QCOMPARE(p->cuantos, 12);
        QCOMPARE(p->unidad, QStringLiteral("chats"));
        QVERIFY(p->esCarpeta);
        // 5e9 is beyond a 32-bit int, whose limit is 2147483647, so bytes has to stay 64-bit from
        // reading to field.
        o["bytes"] = 5e9;
        // Text does not count as true, whatever it says.
        o["es_carpeta"] = "sí";
        o["cuantos"] = 1e12;   // no int holds it
        p = ParteDeDatos::desdeJson(o);
        QCOMPARE(p->bytes, qint64(5'000'000'000));
        QVERIFY(!p->esCarpeta);
        QCOMPARE(p->cuantos, 0);
    }

    // Only what really lies inside the data folder is kept, under its real path.
    void rutasDeFuera_data()
    {
        QTest::addColumn<QString>("ruta");    // %1 the data folder, %2 the folder beside it
        QTest::addColumn<bool>("queda");

        QTest::newRow("dentro") << "%1/Notas.txt" << true;
        QTest::newRow("carpeta dentro") << "%1/Mensajes" << true;
        // Judged by where the path ends up: this one resolves to Notas.txt in the data folder, so
        // the ".." does no harm.
        QTest::newRow("con ..") << "%1/Mensajes/../Notas.txt" << true;
        QTest::newRow("fuera") << "%2/secreto.txt" << false;
        // From "Mis datos" the three steps lead to Ana, Brezal and home, so this is the real
        // secreto.txt. It starts with the data folder's path as text, which is why a plain prefix
        // check would let it in.
        QTest::newRow("sale por ..") << "%1/../../../otra/secreto.txt" << false;
        // The link itself lies inside, but its target does not, and the target decides. The next
        // row does the same with a link in the middle of the path.
        QTest::newRow("enlace a fuera") << "%1/enlace.txt" << false;
        QTest::newRow("carpeta enlazada fuera") << "%1/enlazada/secreto.txt" << false;
        // Inside means strictly below; the folder is not a part of itself.
        QTest::newRow("la carpeta misma") << "%1" << false;
        QTest::newRow("no existe") << "%1/Nada.txt" << false;
        QTest::newRow("relativa") << "Notas.txt" << false;
    }

    void rutasDeFuera()
    {
        QFETCH(QString, ruta);
        QFETCH(bool, queda);
        // QFile::link fails if the name is already taken, so each row depends on starting from
        // folders without these links.
        QVERIFY(QFile::link(fuera + "/secreto.txt", datos + "/enlace.txt"));
        QVERIFY(QFile::link(fuera, datos + "/enlazada"));
        const QString salida = lineaJson(inventario({parte(ruta.arg(datos, fuera), "Parte")}, 1));
        const InventarioDatos r = InventarioDatos::leer(salida, datos);
        QCOMPARE(r.partes.size(), queda ? 1 : 0);
        if (queda) {
            QCOMPARE(r.partes.first().ruta, QFileInfo(ruta.arg(datos, fuera)).canonicalFilePath());
            // The slash at the end matters: without it a sibling such as "Mis datos 2" would pass
            // as being inside.
            QVERIFY(r.partes.first().ruta.startsWith(QFileInfo(datos).canonicalFilePath() + "/"));
        }
    }

    void iconos_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("icono");
        QTest::newRow("fotos de whatsapp") << "Fotos de WhatsApp" << "photo.stack";
        QTest::newRow("chats") << "Chats de WhatsApp" << "message.fill";
        QTest::newRow("mensajes") << "Mensajes" << "bubble.left.and.bubble.right.fill";
        // "Mensajes" has to match as the whole name, while "Safari - historial" below gets its
        // icon with more text after the word. Names that match nothing get doc.richtext.
        QTest::newRow("mensajes no es igual") << "Mensajes viejos" << "doc.richtext";
        QTest::newRow("grabaciones") << "Grabaciones de voz" << "waveform";
        QTest::newRow("buzón") << "Buzón de voz" << "recordingtape";
        QTest::newRow("contactos") << "Contactos" << "person.crop.circle.fill";
        QTest::newRow("notas") << "Notas" << "note.text";
        QTest::newRow("safari") << "Safari - historial" << "safari.fill";
        QTest::newRow("mayúsculas cuentan") << "safari" << "doc.richtext";
        QTest::newRow("página") << "Conversaciones en una página" << "doc.richtext";
    }

    void iconos()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, icono);
        // Only the name is set, so the icon has to come out right with the other fields at their
        // defaults.
        ParteDeDatos p;
        p.nombre = nombre;
        QCOMPARE(p.icono(), icono);
    }

    // The reading runs the script with the folder and hears the answer on the GUI thread.
    void mirarConElMotor()
    {
        banco->instalarPythonPipx();
        const QString linea = lineaJson(inventario({parte(datos + "/Notas.txt", "Notas"), parte(fuera + "/secreto.txt", "Secreto")}, 42));
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"pasos", QJsonArray{QJsonObject{{"linea", linea}}}}}});
        Tarea tarea;
        // An empty optional means no answer yet, which is different from an answer with no parts.
        std::optional<InventarioDatos> r;
        tarea.mirarMisDatos(datos, [&r](const InventarioDatos &i) { r = i; });
        QVERIFY(!r);   // never answered inside the call: the run is off the GUI thread
        QVERIFY(esperar([&r] { return r.has_value(); }));
        QCOMPARE(nombres(r->partes), QStringList{"Notas"});
        // The total stays as announced, 42, although the part outside the folder was dropped.
        QCOMPARE(r->total, 42);
        QVERIFY(!tarea.enMarcha());
        QVERIFY(tarea.titulo().isEmpty());
        const auto llamadas = banco->llamadas(QStringLiteral("motor"));
        QCOMPARE(llamadas.size(), 1);
        const QStringList argv = textos(llamadas.first().value("argv").toArray());
        // Only the last three arguments are compared, so whatever precedes them on the command
        // line may change. The folder is passed as given, whereas borrar expects resolved paths.
        QCOMPARE(argv.mid(argv.size() - 3), (QStringList{"inventario-datos", "x", datos}));
    }

    // With no interpreter the reading still answers, with the reason.
    void mirarSinMotor()
    {
        // The failure comes through the same callback as a good answer, so a caller that waits is
        // always released here too.
        Tarea tarea;
        std::optional<InventarioDatos> r;
        tarea.mirarMisDatos(datos, [&r](const InventarioDatos &i) { r = i; });
        QVERIFY(esperar([&r] { return r.has_value(); }));
        QVERIFY(r->partes.isEmpty());
        QCOMPARE(r->fallo, QStringLiteral("No encuentro el motor del iPhone dentro de la app."));
        QVERIFY(!tarea.enMarcha());
    }

    // The deletion hands the engine only paths still inside the folder.
    void borrar()
    {
        banco->instalarFalsos({QStringLiteral("motor")});
        QVERIFY(QFile::link(fuera + "/secreto.txt", datos + "/enlace.txt"));
        Tarea tarea;
        std::optional<QString> resumen;
        // The engine receives resolved paths, so the expected arguments are built from the
        // resolved folder.
        const QString real = QFileInfo(datos).canonicalFilePath();
        const auto c = CorridaDePrueba::jugar(
            *banco, tarea, {CorridaDePrueba::aviso({{"tipo", "fin"}, {"borradas", 2}, {"liberado", 5'000'000}})}, 0,
            [&] {
                // Of the six paths two survive. The outside file, the link to it and the path
                // through ".." are dropped, and the repeated Notas.txt is sent once, in its first
                // position.
                return tarea.borrarDatosDelOrdenador({datos + "/Notas.txt", fuera + "/secreto.txt", datos + "/enlace.txt",
                                                datos + "/../otra", datos + "/Mensajes", datos + "/Notas.txt"},
                                               datos, [&resumen](const QString &r) { resumen = r; });
            });
        QVERIFY(c.empezo);
        QCOMPARE(c.argv, (QStringList{"borrar-datos", "x", real + "/Notas.txt", real + "/Mensajes"}));
        QVERIFY(!c.confirmado);
        QCOMPARE(c.titulo, QStringLiteral("Borrando datos del ordenador"));
        // Sizes count in decimal units: 5,000,000 bytes read as 5 MB.
        QCOMPARE(c.detalle, QStringLiteral("2 borrados · 5 MB recuperados"));
        QCOMPARE(resumen, QStringLiteral("Borrados del ordenador. Has recuperado 5 MB."));
        QCOMPARE(c.bien, true);
    }

    void borrarSinClavesNiNadaDentro()
    {
        banco->instalarFalsos({QStringLiteral("motor")});
        Tarea tarea;
        std::optional<QString> resumen;
        auto c = CorridaDePrueba::jugar(*banco, tarea, {CorridaDePrueba::aviso({{"tipo", "fin"}})}, 0, [&] {
            return tarea.borrarDatosDelOrdenador({datos + "/Notas.txt"}, datos, [&resumen](const QString &r) { resumen = r; });
        });
        // One path was sent but the final notice has no counts, so the text says 0: the figures
        // come from the engine, not from the request. Using Formato::tamano keeps this test
        // independent of how a zero size is written.
        QCOMPARE(c.detalle, QStringLiteral("0 borrados · ") + Formato::tamano(0) + QStringLiteral(" recuperados"));
        QCOMPARE(resumen, QStringLiteral("Borrados del ordenador. Has recuperado ") + Formato::tamano(0) + ".");

        // Nothing left inside: nothing starts and nobody hears anything.
        resumen.reset();
        c = CorridaDePrueba::jugar(*banco, tarea, {}, 0, [&] {
            return tarea.borrarDatosDelOrdenador({fuera + "/secreto.txt"}, datos, [&resumen](const QString &r) { resumen = r; });
        });
        QVERIFY(!c.empezo);
        QCOMPARE(c.llamadas, 0);
        QVERIFY(!resumen);
    }

    // A failed run never calls the summary, so the window does not read again.
    void borrarFallido()
    {
        banco->instalarFalsos({QStringLiteral("motor")});
        Tarea tarea;
        bool oido = false;
        // The output holds no final notice and the run ends with 1 instead of 0.
        const auto c = CorridaDePrueba::jugar(*banco, tarea, {CorridaDePrueba::linea("Traceback")}, 1, [&] {
            return tarea.borrarDatosDelOrdenador({datos + "/Notas.txt"}, datos, [&oido](const QString &) { oido = true; });
        });
        QCOMPARE(c.bien, false);
        QVERIFY(!oido);
    }

    // A part copied over what was there replaces it, whole; a destination that
    // is the part, lies in it or holds it is refused and nothing is lost.
    void copiarParte()
    {
        const QString destino = banco->raiz() + "/copias";
        banco->escribirFichero(destino + "/Notas.txt", "vieja\n");
        // An empty result means the copy succeeded; a value means it was refused or failed.
        QCOMPARE(CopiarDatos::parte(datos + "/Notas.txt", destino + "/Notas.txt"), std::nullopt);
        QFile f(destino + "/Notas.txt");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("nota\n"));

        // This file exists only in the old copy. It must be gone afterwards, which proves that the
        // folder is replaced and not merged.
        banco->escribirFichero(destino + "/Mensajes/viejo.txt", "x");
        QCOMPARE(CopiarDatos::parte(datos + "/Mensajes", destino + "/Mensajes"), std::nullopt);
        QVERIFY(QFileInfo::exists(destino + "/Mensajes/Ana.txt"));
        QVERIFY(!QFileInfo::exists(destino + "/Mensajes/viejo.txt"));
        // Hidden entries are listed as well, so a temporary or set-aside copy left behind by the
        // replacement would make this fail.
        QCOMPARE(QDir(destino).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"Mensajes", "Notas.txt"}));

        // In order: the part itself, a file within it, its parent, and a folder further up.
        // Replacing any of these would destroy the source, so Ana.txt is checked after each
        // attempt.
        for (const QString &malo : {datos + "/Mensajes", datos + "/Mensajes/Ana.txt", datos, banco->home() + "/Brezal"}) {
            QVERIFY2(CopiarDatos::parte(datos + "/Mensajes", malo).has_value(), qPrintable(malo));
            QVERIFY(QFileInfo::exists(datos + "/Mensajes/Ana.txt"));
        }
        QVERIFY(CopiarDatos::parte(datos + "/Nada.txt", destino + "/Nada.txt").has_value());
    }

    // Media copies never replace: each clash takes the next free name, a
    // failed copy is counted apart.
    void copiarACarpeta()
    {
        const QString destino = banco->raiz() + "/fotos";
        banco->escribirFichero(destino + "/foto.jpg", "ya estaba");
        banco->escribirFichero(datos + "/a/foto.jpg", "a");
        banco->escribirFichero(datos + "/b/foto.jpg", "b");
        banco->escribirFichero(datos + "/b/sin extension", "c");
        // Three files compete for foto.jpg: the one already there keeps the name, and the two
        // copies become "foto (2).jpg" and "foto (3).jpg", with the number before the extension.
        // The missing file is counted as failed and does not stop the one after it.
        const auto c = CopiarDatos::aCarpeta({datos + "/a/foto.jpg", datos + "/b/foto.jpg", datos + "/no/esta.jpg",
                                              datos + "/b/sin extension"},
                                             destino);
        QCOMPARE(c.copiados, 3);
        QCOMPARE(c.fallidos, 1);
        // Sorted by name, "foto (2).jpg" comes before "foto.jpg" because a space sorts before a
        // dot.
        QCOMPARE(QDir(destino).entryList(QDir::Files, QDir::Name),
                 (QStringList{"foto (2).jpg", "foto (3).jpg", "foto.jpg", "sin extension"}));
        QFile f(destino + "/foto.jpg");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("ya estaba"));

        // Into its own folder: a second copy beside it, the file untouched.
        const auto c2 = CopiarDatos::aCarpeta({datos + "/a/foto.jpg"}, datos + "/a");
        QCOMPARE(c2.copiados, 1);
        QCOMPARE(QDir(datos + "/a").entryList(QDir::Files, QDir::Name), (QStringList{"foto (2).jpg", "foto.jpg"}));
    }
};

// Creates a core application without a GUI, which still gives the Tarea tests an event loop. The
// .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(PruebaInventario)
#include "tst_inventario.moc"
