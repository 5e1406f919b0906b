/*
 * Exercises the activity log behind Diario and its Actividad entries, mostly by comparing the list
 * in memory with the JSON on disk. Before each test function or data row, init makes a fresh
 * Banco, which supplies the home folder and a clock the tests can set, and resets the shared
 * Diario. Tests either drive the log through empezar, actualizar and terminar and then read the
 * file, or put something at the file's path and call relanzar to have it loaded. Slots ending in
 * _data supply the rows for the slot of the same name.
 */
#include "Banco.h"
#include "NoFichero.h"

#include "tasks/Actividad.h"
#include "tasks/Diario.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using Estado = Actividad::Estado;

class PruebaDiario : public QObject
{
    Q_OBJECT

private:
    // Empty outside a test: init fills it and cleanup releases it, so the helpers that use it
    // can't be called before init.
    std::unique_ptr<Banco> banco;

    // Worked out on each call, so the path follows the Banco of the current test.
    QString fichero() const { return banco->home() + QStringLiteral("/Brezal/actividad.json"); }

    QByteArray leer(const QString &ruta) const
    {
        QFile f(ruta);
        // A file that can't be opened gives the same empty bytes as a file of length zero.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    QJsonArray leerArreglo() const
    {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(leer(fichero()), &error);
        // On failure these macros return without a value, which wouldn't compile in a function
        // that returns QJsonArray, so a void lambda holds them. A failure marks the test as failed
        // but leaves only the lambda; the code below still returns doc.array(), which is empty
        // when the document is no array.
        [&] { QCOMPARE(error.error, QJsonParseError::NoError); QVERIFY(doc.isArray()); }();
        return doc.array();
    }

    // Loads the log as a new launch of the application would.
    Diario &relanzar()
    {
        // Take copies of the entries to compare before calling this, as idaYVuelta does with
        // antes, and go on with the returned reference.
        Diario::reiniciarParaPruebas();
        return Diario::compartido();
    }

    static double segundos2001(const QDateTime &fecha)
    {
        // Both sides are milliseconds since the same epoch, so the time zone of fecha doesn't
        // matter, and dividing as double keeps the fraction: 2 January 2001, 00:00:00.250 UTC
        // gives 86400250 ms, that is 86400.25.
        return double(fecha.toMSecsSinceEpoch() - QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()) / 1000.0;
    }

    // Builds an entry that the log accepts, with a new id on each call and without the optional
    // termino and carpeta. The roto rows spoil one key of it at a time, so it has to stay valid by
    // itself.
    static QJsonObject entrada(const QString &titulo, const QString &estado, double empezo = 800000000)
    {
        return QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                           {QStringLiteral("titulo"), titulo},
                           {QStringLiteral("detalle"), QStringLiteral("algo")},
                           {QStringLiteral("estado"), estado},
                           {QStringLiteral("empezo"), empezo}};
    }

    void escribirArreglo(const QJsonArray &arreglo)
    {
        // This goes straight to disk, past the shared Diario; the tests call relanzar afterwards
        // to have it loaded.
        banco->escribirFichero(fichero(), QJsonDocument(arreglo).toJson(QJsonDocument::Compact));
    }

    // Comparing the whole key list catches a surplus key as well as a missing one, for instance a
    // termino written as null while the entry still runs.
    static QStringList claves(const QJsonValue &v)
    {
        QStringList c = v.toObject().keys();
        c.sort();
        return c;
    }

private Q_SLOTS:
    // The Banco comes first, so that a log loaded after the reset finds the new home and not the
    // previous one.
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
    }

    // The reverse order of init: the log is reset while its home still stands, and then the Banco
    // goes. Qt Test calls this after a failed test too.
    void cleanup()
    {
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void idaYVuelta()
    {
        // With no folder yet, the log must load as empty, and the first empezar has to create the
        // folder along with the file.
        QVERIFY(!QDir(banco->home() + QStringLiteral("/Brezal")).exists());
        Diario &d = Diario::compartido();
        QVERIFY(d.lista().isEmpty());

        // A start with a fraction of a second, at a known distance from 2001.
        banco->ponerHora(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 250), Qt::UTC));
        const QUuid copia = d.empezar(QStringLiteral("Copia de seguridad completa"));
        // The entry is on disk as soon as it starts, without waiting for terminar.
        QCOMPARE(leerArreglo().size(), 1);
        // 3900 seconds, which reappear below as the distance from empezo to termino and as "1 h 5
        // min".
        banco->avanzar(65 * 60);
        const QString carpeta = banco->home() + QStringLiteral("/Brezal/iPhone de Ana/Copias de seguridad");
        d.terminar(copia, true, QStringLiteral("Copia completa guardada"), carpeta);

        // Local time here, against UTC above, so both kinds of start go through the file. The
        // fractions .25 and .125 are exact in binary, which keeps the sums with doubles exact.
        banco->ponerHora(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30, 125)));
        const QUuid red = d.empezar(QStringLiteral("Mirando la red"));
        banco->avanzar(30);
        d.terminar(red, false, QStringLiteral("No se completó"), std::nullopt);
        // Read before empezar with the clock standing still, so it is the start expected for the
        // next entry: 09:06:00.125.
        const QDateTime empiezaDatos = banco->hora();
        // Left open on purpose: it shows the form of a running entry and what the next launch
        // makes of it.
        const QUuid datos = d.empezar(QStringLiteral("Sacando tus datos de la copia"));

        const QByteArray bytes = leer(fichero());
        // The file is written in compact form, on a single line.
        QVERIFY(!bytes.contains('\n'));
        const QJsonArray arreglo = leerArreglo();
        QCOMPARE(arreglo.size(), 3);

        // The newest entry comes first, so index 0 is the last one started and index 2 the first.
        const QJsonObject enCurso = arreglo[0].toObject();
        QCOMPARE(claves(enCurso), (QStringList{"detalle", "empezo", "estado", "id", "titulo"}));
        QCOMPARE(enCurso.value("id").toString(), datos.toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$").match(enCurso.value("id").toString()).hasMatch());
        QCOMPARE(enCurso.value("titulo").toString(), QStringLiteral("Sacando tus datos de la copia"));
        QCOMPARE(enCurso.value("detalle").toString(), QStringLiteral("Empezando…"));
        QCOMPARE(enCurso.value("estado").toString(), QStringLiteral("enMarcha"));
        QCOMPARE(enCurso.value("empezo").toDouble(), segundos2001(empiezaDatos));

        const QJsonObject fallida = arreglo[1].toObject();
        // Once closed, the entry gains termino; carpeta stays out because terminar received
        // std::nullopt.
        QCOMPARE(claves(fallida), (QStringList{"detalle", "empezo", "estado", "id", "termino", "titulo"}));
        QCOMPARE(fallida.value("estado").toString(), QStringLiteral("mal"));
        QCOMPARE(fallida.value("detalle").toString(), QStringLiteral("No se completó"));
        QCOMPARE(fallida.value("termino").toDouble() - fallida.value("empezo").toDouble(), 30.0);

        const QJsonObject buena = arreglo[2].toObject();
        QCOMPARE(claves(buena), (QStringList{"carpeta", "detalle", "empezo", "estado", "id", "termino", "titulo"}));
        // One day of 86400 seconds after the start of 2001, plus the 250 ms; the end adds the 3900
        // seconds the clock moved.
        QCOMPARE(buena.value("empezo").toDouble(), 86400.25);
        QCOMPARE(buena.value("termino").toDouble(), 86400.25 + 3900);
        QCOMPARE(buena.value("estado").toString(), QStringLiteral("bien"));
        QCOMPARE(buena.value("carpeta").toString(), carpeta);
        QCOMPARE(buena.value("detalle").toString(), QStringLiteral("Copia completa guardada"));

        // Read back by the next launch: the same entries, the running one abandoned.
        const QList<Actividad> antes = d.lista();
        const QList<Actividad> despues = relanzar().lista();
        QCOMPARE(despues.size(), 3);
        // The closed entries must match in full. The first is checked field by field, since
        // loading changes its state and detail.
        QVERIFY(despues[1] == antes[1]);
        QVERIFY(despues[2] == antes[2]);
        QCOMPARE(despues[2].duracion(), std::optional<QString>(QStringLiteral("1 h 5 min")));
        QCOMPARE(despues[0].id, datos);
        QCOMPARE(despues[0].empezo, empiezaDatos);
        QCOMPARE(despues[0].estado, Estado::cancelada);
        QCOMPARE(despues[0].detalle, QStringLiteral("Se cerró la app"));
        QVERIFY(!despues[0].termino);
    }

    void lecturaTolerante()
    {
        // Either case of id, null optional keys, unknown keys and whole numbers all read.
        const QString id = QStringLiteral("6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f");
        // The id is in lower case, while the log itself writes upper case, and the text is
        // indented instead of compact.
        banco->escribirFichero(fichero(),
            QByteArray("[\n  {\"id\": \"") + id.toUtf8() + "\", \"titulo\": \"Mirando la batería\", \"detalle\": \"Listo\",\n"
            "   \"estado\": \"bien\", \"empezo\": 0, \"termino\": null, \"carpeta\": null, \"otra\": [1, 2]}\n]\n");
        const QList<Actividad> lista = relanzar().lista();
        QCOMPARE(lista.size(), 1);
        QCOMPARE(lista[0].id, QUuid::fromString(id));
        // Zero is a real time, the origin of the count, and must not be taken for a missing value.
        QCOMPARE(lista[0].empezo, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
        QVERIFY(!lista[0].termino);
        QVERIFY(!lista[0].carpeta);
        QCOMPARE(lista[0].estado, Estado::bien);
    }

    void abandonadasAlCargar()
    {
        QJsonObject corriendo = entrada(QStringLiteral("Copiando fotos"), QStringLiteral("enMarcha"));
        corriendo.insert(QStringLiteral("carpeta"), QStringLiteral("/home/ana/Brezal/iPhone/Fotos"));
        escribirArreglo({corriendo, entrada(QStringLiteral("Antes"), QStringLiteral("bien"))});
        // Kept to show further down that loading doesn't rewrite the file: the entry is cancelled
        // in memory while the disk still says "enMarcha".
        const QByteArray enDisco = leer(fichero());

        Diario &d = relanzar();
        QCOMPARE(d.lista().size(), 2);
        const Actividad &a = d.lista()[0];
        QCOMPARE(a.estado, Estado::cancelada);
        QCOMPARE(a.detalle, QStringLiteral("Se cerró la app"));
        QVERIFY(!a.termino);
        // Being abandoned changes state and detail; the folder survives, so what was already
        // copied can still be found.
        QCOMPARE(a.carpeta, std::optional<QString>(QStringLiteral("/home/ana/Brezal/iPhone/Fotos")));
        QCOMPARE(a.icono(), QStringLiteral("xmark.circle"));
        // No end is made up for an abandoned run, so there is no duration to show.
        QVERIFY(!a.duracion());
        QCOMPARE(d.lista()[1].estado, Estado::bien);
        QCOMPARE(d.lista()[1].detalle, QStringLiteral("algo"));
        QCOMPARE(d.enMarcha(), 0);
        QCOMPARE(leer(fichero()), enDisco);

        // A status line never reaches the file by itself: quitting before the end
        // leaves "Empezando…" there, and the next launch shows the run abandoned.
        const QUuid id = d.empezar(QStringLiteral("Ordenando fotos"));
        d.actualizar(id, QStringLiteral("300 de 900"));
        QCOMPARE(d.lista()[0].detalle, QStringLiteral("300 de 900"));
        QCOMPARE(leerArreglo()[0].toObject().value("detalle").toString(), QStringLiteral("Empezando…"));
        QCOMPARE(leerArreglo()[0].toObject().value("estado").toString(), QStringLiteral("enMarcha"));
        QCOMPARE(relanzar().lista()[0].detalle, QStringLiteral("Se cerró la app"));
    }

    void tope()
    {
        QJsonArray arreglo;
        // Fills the log to its limit with titles "0" to "119", the newest first. One more entry
        // pushes out the last, "119", and leaves "118" at the end.
        for (int i = 0; i < Diario::kMaximo; ++i)
            arreglo.append(entrada(QString::number(i), QStringLiteral("bien")));
        escribirArreglo(arreglo);
        Diario &d = relanzar();
        // Written as a number and not as kMaximo, so changing the limit makes this test fail.
        QCOMPARE(d.lista().size(), 120);
        d.empezar(QStringLiteral("nueva"));
        QCOMPARE(d.lista().size(), 120);
        QCOMPARE(d.lista().first().titulo, QStringLiteral("nueva"));
        QCOMPARE(d.lista()[1].titulo, QStringLiteral("0"));
        QCOMPARE(d.lista().last().titulo, QStringLiteral("118"));
        const QJsonArray enDisco = leerArreglo();
        QCOMPARE(enDisco.size(), 120);
        QCOMPARE(enDisco.last().toObject().value("titulo").toString(), QStringLiteral("118"));
    }

    void lasQueSiguenEnMarcha_data()
    {
        // Steps: "e" opens an entry, "t" closes the newest one well.
        QTest::addColumn<QStringList>("pasos");
        // States are listed newest first. Taken together, the rows say that starting an entry
        // cancels the previous newest one if it still runs, unless that one is also the oldest in
        // the list.
        QTest::addColumn<QStringList>("estados");
        QTest::newRow("lista vacía") << QStringList{"e"} << QStringList{"enMarcha"};
        QTest::newRow("una sola, en marcha: es también la más vieja")
            << QStringList{"e", "e"} << QStringList{"enMarcha", "enMarcha"};
        // The third start finds the second entry running and not the oldest, so it is cancelled;
        // the first, at the end of the list, goes on.
        QTest::newRow("la más nueva y la más vieja en marcha")
            << QStringList{"e", "e", "e"} << QStringList{"enMarcha", "cancelada", "enMarcha"};
        // The oldest is already closed here, so it keeps "bien"; the second is still cancelled by
        // the third.
        QTest::newRow("la más vieja terminada")
            << QStringList{"e", "t", "e", "e"} << QStringList{"enMarcha", "cancelada", "bien"};
        // The final "t" closes the third entry and leaves the cancelled one below it as it was.
        QTest::newRow("cerrada tras cancelarse")
            << QStringList{"e", "t", "e", "e", "t"} << QStringList{"bien", "cancelada", "bien"};
    }

    void lasQueSiguenEnMarcha()
    {
        QFETCH(QStringList, pasos);
        QFETCH(QStringList, estados);
        Diario &d = Diario::compartido();
        for (const QString &paso : pasos) {
            if (paso == QLatin1String("e"))
                QVERIFY(!d.empezar(QStringLiteral("tarea")).isNull());
            else
                d.terminar(d.lista().first().id, true, QStringLiteral("hecho"), std::nullopt);
        }
        QStringList vistos;
        for (const Actividad &a : d.lista())
            vistos << Actividad::textoDe(a.estado);
        QCOMPARE(vistos, estados);
        QCOMPARE(d.enMarcha(), int(estados.count(QStringLiteral("enMarcha"))));
        // Cancelling changes the state only.
        for (const Actividad &a : d.lista()) {
            if (a.estado == Estado::cancelada)
                QCOMPARE(a.detalle, QStringLiteral("Empezando…"));
        }
        // Cancelling through a new start reaches the file with that same save, unlike cancelling
        // on load.
        QStringList enDisco;
        for (const QJsonValue &v : leerArreglo())
            enDisco << v.toObject().value("estado").toString();
        QCOMPARE(enDisco, estados);
    }

    void roto_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        // Returns a list with a good entry followed by one whose clave is replaced, or removed
        // when valor is undefined. The good one is there to show that a single bad entry makes the
        // whole file unreadable.
        auto con = [](const QString &clave, const QJsonValue &valor) {
            QJsonObject o = entrada(QStringLiteral("mala"), QStringLiteral("bien"));
            if (valor.isUndefined())
                o.remove(clave);
            else
                o.insert(clave, valor);
            return QJsonDocument(QJsonArray{entrada(QStringLiteral("buena"), QStringLiteral("bien")), o})
                .toJson(QJsonDocument::Compact);
        };
        QTest::newRow("no es JSON") << QByteArray("[{\"id\": ");
        // No bytes is not an empty log: that one is saved as "[]", as borrarTodo checks.
        QTest::newRow("vacío") << QByteArray();
        QTest::newRow("objeto y no lista")
            << QJsonDocument(entrada(QStringLiteral("sola"), QStringLiteral("bien"))).toJson();
        QTest::newRow("estado desconocido") << con(QStringLiteral("estado"), QStringLiteral("pausada"));
        // State names must match in case, although ids are read in either case.
        QTest::newRow("estado en otra caja") << con(QStringLiteral("estado"), QStringLiteral("Bien"));
        QTest::newRow("id no válido") << con(QStringLiteral("id"), QStringLiteral("no-es-un-uuid"));
        // QUuid parses the form with braces without complaint, so the log has to turn it down by
        // its own check.
        QTest::newRow("id con llaves")
            << con(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithBraces));
        QTest::newRow("falta empezo") << con(QStringLiteral("empezo"), QJsonValue(QJsonValue::Undefined));
        QTest::newRow("falta detalle") << con(QStringLiteral("detalle"), QJsonValue(QJsonValue::Undefined));
        QTest::newRow("titulo numérico") << con(QStringLiteral("titulo"), 7);
        QTest::newRow("empezo en texto") << con(QStringLiteral("empezo"), QStringLiteral("ayer"));
        // An optional key may be missing or null, but a value of another type spoils the file.
        QTest::newRow("termino en texto") << con(QStringLiteral("termino"), QStringLiteral("luego"));
        QTest::newRow("carpeta numérica") << con(QStringLiteral("carpeta"), 3);
        QTest::newRow("entrada que no es objeto")
            << QByteArray("[") + QJsonDocument(entrada(QStringLiteral("buena"), QStringLiteral("bien"))).toJson(QJsonDocument::Compact) + ", 5]";
    }

    void roto()
    {
        QFETCH(QByteArray, contenido);
        banco->escribirFichero(fichero(), contenido);
        // Takes the first name for files set aside, so the log has to move on to ".roto-2".
        banco->escribirFichero(fichero() + QStringLiteral(".roto"), "un apartado más viejo");

        Diario &d = relanzar();
        QVERIFY(d.lista().isEmpty());
        QVERIFY(d.anteriorIlegible());
        QCOMPARE(d.enMarcha(), 0);
        // Loading alone neither moves nor changes the unreadable file; that waits for the first
        // save.
        QCOMPARE(leer(fichero()), contenido);

        // The next save keeps the unreadable file aside, under a name of its
        // own, instead of writing over it or over what was set aside before.
        d.empezar(QStringLiteral("Copia de seguridad completa"));
        QCOMPARE(leer(fichero() + QStringLiteral(".roto")), QByteArray("un apartado más viejo"));
        QCOMPARE(leer(fichero() + QStringLiteral(".roto-2")), contenido);
        // The new log starts from nothing: not even the good entry of the old file is carried
        // over.
        QCOMPARE(leerArreglo().size(), 1);
        // Set aside once: later saves leave it alone.
        d.empezar(QStringLiteral("Otra"));
        QCOMPARE(leer(fichero() + QStringLiteral(".roto-2")), contenido);
        QCOMPARE(relanzar().lista().size(), 2);
    }

    // What lies at the log's name and is no file to read gives no entries
    // and is not known; the next save moves it aside as it is, never
    // through it or over it.
    void noEsUnFichero_data() { NoFichero::filasQueNoSeLeen(); }

    void noEsUnFichero()
    {
        QFETCH(NoFichero::Clase, que);
        if (NoFichero::seLeeIgual(que))
            QSKIP("root reads a file without read permission");
        // The bytes passed are a valid empty list, so the refusal has to come from the kind of
        // thing at the path and not from its JSON.
        QVERIFY(NoFichero::poner(fichero(), que, "[]"));
        Diario &d = relanzar();
        QVERIFY(d.lista().isEmpty());
        QVERIFY(d.anteriorIlegible());
        d.empezar(QStringLiteral("Una"));
        QCOMPARE(leerArreglo().size(), 1);
        const QFileInfo aparte(fichero() + QStringLiteral(".roto"));
        // exists() follows a symbolic link and is false when its target is missing, so isSymLink()
        // covers a dangling link that was moved aside.
        QVERIFY(aparte.exists() || aparte.isSymLink());
        // A folder must be moved whole, with its content still inside.
        if (que == NoFichero::carpeta)
            QVERIFY(QFileInfo::exists(aparte.filePath() + QStringLiteral("/dentro")));
        // The save left a regular file at the log's name, so the next launch reads it normally.
        QVERIFY(!relanzar().anteriorIlegible());
    }

    void dosHistorialesRotosSeguidos()
    {
        const QByteArray primero("[{\"id\": ");
        const QByteArray segundo("no es una lista");
        banco->escribirFichero(fichero(), primero);
        relanzar().empezar(QStringLiteral("Una"));
        // Replaces the good log that the first save left, so the second launch meets another
        // unreadable file.
        banco->escribirFichero(fichero(), segundo);
        relanzar().empezar(QStringLiteral("Otra"));

        // Searches by pattern and compares contents without order, so the test holds whatever
        // suffix each file gets, provided neither replaced the other.
        const QStringList apartados = QDir(QFileInfo(fichero()).absolutePath())
                                          .entryList({QFileInfo(fichero()).fileName() + QStringLiteral(".roto*")},
                                                     QDir::Files, QDir::Name);
        QCOMPARE(apartados.size(), 2);
        QList<QByteArray> contenidos;
        for (const QString &n : apartados)
            contenidos << leer(QFileInfo(fichero()).absolutePath() + QLatin1Char('/') + n);
        QVERIFY(contenidos.contains(primero));
        QVERIFY(contenidos.contains(segundo));
    }

    void vistasYFallidas()
    {
        Diario &d = Diario::compartido();
        QSignalSpy cambios(&d, &Diario::cambiado);
        // Each entry is closed before the next one starts, so none gets cancelled and all keep the
        // state given here.
        for (int i = 0; i < 2; ++i)
            d.terminar(d.empezar(QStringLiteral("falla")), false, QStringLiteral("No se completó"), std::nullopt);
        d.terminar(d.empezar(QStringLiteral("bien")), true, QStringLiteral("Terminado"), std::nullopt);
        QCOMPARE(d.fallidas(), 2);

        // Drops the signals from the entries above, so the count below belongs to darPorVisto
        // alone.
        cambios.clear();
        d.darPorVisto();
        QCOMPARE(cambios.size(), 1);
        QCOMPARE(d.fallidas(), 0);

        d.terminar(d.empezar(QStringLiteral("falla otra vez")), false, QStringLiteral("No se completó"), std::nullopt);
        // The two failures already seen stay out of the count; just the new one is added.
        QCOMPARE(d.fallidas(), 1);

        // What was seen is not kept: after a restart every failure counts again.
        QCOMPARE(relanzar().fallidas(), 3);
    }

    void borrarTodo()
    {
        Diario &d = Diario::compartido();
        const QUuid enCurso = d.empezar(QStringLiteral("Copiando fotos"));
        // Starting this entry doesn't cancel the first, which is also the oldest in the list, so
        // enCurso is still running when everything is erased.
        d.terminar(d.empezar(QStringLiteral("falla")), false, QString(), std::nullopt);
        d.borrarTodo();
        QVERIFY(d.lista().isEmpty());
        QCOMPARE(d.enMarcha(), 0);
        QCOMPARE(d.fallidas(), 0);
        // Erasing leaves a file with an empty list instead of removing it.
        QCOMPARE(leer(fichero()), QByteArray("[]"));

        // The run that was going finds no entry any more.
        d.actualizar(enCurso, QStringLiteral("10 de 20"));
        // Late calls with an erased id must be ignored, neither bringing the entry back nor
        // changing the file.
        d.terminar(enCurso, true, QStringLiteral("Terminado"), std::nullopt);
        QVERIFY(d.lista().isEmpty());
        QCOMPARE(leer(fichero()), QByteArray("[]"));
    }

    void duracion_data()
    {
        // The cast on each row is needed because QTest checks that the data has exactly the type
        // of its column.
        QTest::addColumn<qint64>("segundos");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("30 s") << qint64(30) << QStringLiteral("menos de un minuto");
        QTest::newRow("5 min") << qint64(300) << QStringLiteral("5 minutos");
        QTest::newRow("1 min") << qint64(60) << QStringLiteral("un minuto");
        // 3900 seconds are one hour and 300 more, so both parts appear; exact hours, as in the
        // next row, leave the minutes out.
        QTest::newRow("65 min") << qint64(3900) << QStringLiteral("1 h 5 min");
        QTest::newRow("3 h") << qint64(3 * 3600) << QStringLiteral("3 horas");
        QTest::newRow("1 h") << qint64(3600) << QStringLiteral("una hora");
    }

    void duracion()
    {
        QFETCH(qint64, segundos);
        QFETCH(QString, esperada);
        Actividad a;
        a.empezo = banco->hora();
        // Without termino there is no duration, not even one of zero.
        QVERIFY(!a.duracion());
        a.termino = a.empezo.addSecs(segundos);
        QCOMPARE(a.duracion(), std::optional<QString>(esperada));
    }

    void cuandoEnPalabras_data()
    {
        // The test clock stands at 14 December 2026, 12:00.
        QTest::addColumn<QDateTime>("empezo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("hoy temprano") << QDateTime(QDate(2026, 12, 14), QTime(9, 5)) << QStringLiteral("hoy a las 09:05");
        // Midnight is the first minute of the day and already counts as today.
        QTest::newRow("hoy a medianoche") << QDateTime(QDate(2026, 12, 14), QTime(0, 0)) << QStringLiteral("hoy a las 00:00");
        // The calendar day decides, not the time elapsed: this is about twelve hours back, yet it
        // gets a date.
        QTest::newRow("ayer") << QDateTime(QDate(2026, 12, 13), QTime(23, 59)) << QStringLiteral("13 dic, 23:59");
        // The day has no leading zero but the hour does, and September is shortened to four
        // letters.
        QTest::newRow("septiembre") << QDateTime(QDate(2026, 9, 5), QTime(7, 3)) << QStringLiteral("5 sept, 07:03");
        // The same day and month a year earlier must not pass for today; the text doesn't show the
        // year.
        QTest::newRow("otro año") << QDateTime(QDate(2025, 12, 14), QTime(12, 0)) << QStringLiteral("14 dic, 12:00");
        QTest::newRow("enero") << QDateTime(QDate(2026, 1, 1), QTime(18, 30)) << QStringLiteral("1 ene, 18:30");
        QTest::newRow("mayo") << QDateTime(QDate(2026, 5, 31), QTime(8, 0)) << QStringLiteral("31 may, 08:00");
        QTest::newRow("agosto") << QDateTime(QDate(2026, 8, 2), QTime(21, 15)) << QStringLiteral("2 ago, 21:15");
        // Later days get a date as well, so "hoy" isn't given to whatever lies ahead of the clock.
        QTest::newRow("mañana") << QDateTime(QDate(2026, 12, 15), QTime(1, 2)) << QStringLiteral("15 dic, 01:02");
    }

    void cuandoEnPalabras()
    {
        QFETCH(QDateTime, empezo);
        QFETCH(QString, esperado);
        Actividad a;
        a.empezo = empezo;
        QCOMPARE(a.cuandoEnPalabras(), esperado);
        // The same instant in UTC reads in local time all the same.
        a.empezo = empezo.toUTC();
        QCOMPARE(a.cuandoEnPalabras(), esperado);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(PruebaDiario)
#include "tst_diario.moc"
