/*
 * Tests how databases are read out of an unpacked iPhone backup: finding files by name, opening a
 * database through a temporary copy, turning cells and dates into text, writing results, and
 * keeping or clearing the work folders. Tests that need a backup build one under copia() with the
 * CopiaDePrueba helpers and then call Extraccion on it. Cleanup that may lag, such as copies
 * vanishing or a child process ending, is awaited with the QTRY macros. The work folder tests
 * compare exact counts and listings, so they need a temporary folder that holds nothing else.
 */
#include "Banco.h"
#include "CopiaDePrueba.h"

#include "backupdata/Extraccion.h"
#include "core/Ejecutor.h"
#include "platform/Entorno.h"
#include "platform/TrabajoEnDisco.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <memory>

// Qt Test calls initTestCase() once, then init(), the test and cleanup() for each function and
// each data row, so every row starts with a bench of its own. A slot ending in _data only supplies
// rows to the test of the same name.
class PruebaAccesoBase : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    // Only a path; the helpers create what lies under it. Being a subfolder of the bench, it
    // leaves room beside it for files that must count as outside the backup.
    QString copia() const { return banco->raiz() + QStringLiteral("/copia"); }
    // Names still present where opened databases are copied. Hidden entries are included so that a
    // leftover starting with a dot is noticed too; a folder that does not exist also gives an
    // empty list.
    QStringList copiasVivas() const
    {
        return QDir(Extraccion::carpetaDeCopias()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    // The texts expected by fecha() are local times, so the time zone has to be fixed before the
    // first row runs.
    void initTestCase() { CopiaDePrueba::horaDeMadrid(); }

    void init() { banco = std::make_unique<Banco>(); }
    void cleanup() { banco.reset(); }

    void fecha_data()
    {
        QTest::addColumn<QString>("guardada");
        QTest::addColumn<QString>("texto");
        // An empty expected text means the value is not taken as a date. That covers zero, also
        // written -0, negatives, blanks around the digits, a decimal comma, and words such as inf
        // and nan that many number parsers accept.
        QTest::newRow("cero") << "0" << "";
        QTest::newRow("negativa") << "-5" << "";
        QTest::newRow("menos cero") << "-0" << "";
        QTest::newRow("vacía") << "" << "";
        QTest::newRow("letras") << "abc" << "";
        QTest::newRow("blanco delante") << " 12" << "";
        QTest::newRow("blanco detrás") << "12 " << "";
        QTest::newRow("coma decimal") << "12,5" << "";
        QTest::newRow("inf") << "inf" << "";
        QTest::newRow("infinity") << "infinity" << "";
        QTest::newRow("nan") << "nan" << "";
        QTest::newRow("1e300") << "1e300" << "";
        QTest::newRow("fuera del tipo") << "1e400" << "";
        // 3e11 seconds is about 9,500 years after 2001, a year of five digits, and gives no text;
        // 2e11 further down lands in 8338 and does.
        QTest::newRow("segundos, año 11507") << "3e11" << "";
        // Seconds count from 1 January 2001 UTC. 726000000 is 8,402 days and 67,200 seconds, which
        // is 3 January 2024 at 18:40 UTC and 19:40 in Madrid's winter time.
        QTest::newRow("segundos") << "726000000" << "03/01/2024 19:40";
        QTest::newRow("segundos con decimales") << "726000000.9" << "03/01/2024 19:40";
        QTest::newRow("notación científica") << "7.26e8" << "03/01/2024 19:40";
        // The same moment as above in nanoseconds, so the text must be the same.
        QTest::newRow("nanosegundos") << "726000000000000000" << "03/01/2024 19:40";
        // 8,583 days and 8 hours after the start of 2001: 08:00 UTC, shown as 10:00 because Madrid
        // is two hours ahead in summer.
        QTest::newRow("verano") << "741600000" << "02/07/2024 10:00";
        QTest::newRow("29 de febrero") << "730900800" << "29/02/2024 13:00";
        QTest::newRow("año 8338") << "2e11" << "01/10/8338 21:33";
        QTest::newRow("doce segundos") << "12" << "01/01/2001 01:00";
        // The unit is told from the size, and this pair pins the border. 1e12 still counts as
        // seconds, far too late a year, and gives nothing. One more is read as nanoseconds: about
        // 1,000 seconds, or 16 minutes 40 seconds, after 01:00, with the seconds cut off.
        QTest::newRow("1e12 son segundos") << "1000000000000" << "";
        QTest::newRow("1e12+1 son nanosegundos") << "1000000000001" << "01/01/2001 01:16";
        // Unlike zero, half a second is a date: the very start of the count, one hour ahead of
        // UTC.
        QTest::newRow("medio segundo") << "0.5" << "01/01/2001 01:00";
    }

    void fecha()
    {
        QFETCH(QString, guardada);
        QFETCH(QString, texto);
        QCOMPARE(Extraccion::fechaApplePublica(guardada), texto);
    }

    void buscarPorNombreExacto()
    {
        // The search must enter hidden folders and respect case, so SMS.db is left out. A folder
        // that bears the name is a hit as well, as the expected list below shows.
        QVERIFY(CopiaDePrueba::fichero(copia() + QStringLiteral("/a/sms.db")));
        QVERIFY(CopiaDePrueba::fichero(copia() + QStringLiteral("/b/.oculta/sms.db")));
        QVERIFY(CopiaDePrueba::fichero(copia() + QStringLiteral("/c/SMS.db")));
        QVERIFY(QDir().mkpath(copia() + QStringLiteral("/d/sms.db")));
        // A link in the backup must not lead the readers to a file outside it.
        QVERIFY(CopiaDePrueba::fichero(banco->raiz() + QStringLiteral("/fuera/sms.db")));
        // Two kinds of link are tried: this one to a folder, which must not be entered, and one to
        // the file itself, which must not be listed although its name fits.
        QVERIFY(QFile::link(banco->raiz() + QStringLiteral("/fuera"), copia() + QStringLiteral("/enlace")));
        QVERIFY(QDir().mkpath(copia() + QStringLiteral("/e")));
        QVERIFY(QFile::link(banco->raiz() + QStringLiteral("/fuera/sms.db"), copia() + QStringLiteral("/e/sms.db")));

        QStringList halladas = Extraccion::buscar(QStringLiteral("sms.db"), copia());
        // Results carry the full path. They are made relative and sorted so that the comparison
        // depends neither on where the bench lies nor on the order of the walk.
        for (QString &h : halladas)
            h = QDir(copia()).relativeFilePath(h);
        halladas.sort();
        QCOMPARE(halladas, (QStringList{"a/sms.db", "b/.oculta/sms.db", "d/sms.db"}));

        // The single search must agree with the first hit of the full search in its own, unsorted
        // order. A name in the wrong case gives nothing, and a missing folder gives an empty list
        // rather than an error.
        const auto primera = Extraccion::buscarPublico(QStringLiteral("sms.db"), copia());
        QVERIFY(primera);
        QCOMPARE(*primera, Extraccion::buscar(QStringLiteral("sms.db"), copia()).first());
        QVERIFY(!Extraccion::buscarPublico(QStringLiteral("Sms.db"), copia()));
        QVERIFY(Extraccion::buscar(QStringLiteral("sms.db"), banco->raiz() + QStringLiteral("/no-existe")).isEmpty());
    }

    void leeLoQueSoloEstaEnElWal()
    {
        const QString ruta = copia() + QStringLiteral("/HomeDomain/Library/SMS/sms.db");
        // The first list of statements ends up in the main file and the second only in the -wal
        // file, so the second row can be read only if the log travels with the database.
        QVERIFY(CopiaDePrueba::crearConWal(ruta,
                                           {QStringLiteral("CREATE TABLE t (x TEXT)"),
                                            QStringLiteral("INSERT INTO t VALUES ('en el fichero')")},
                                           {QStringLiteral("INSERT INTO t VALUES ('solo en el wal')")}));
        // Both files are read before the database is opened and compared at the end. SQLite may
        // merge a log into its main file when the last connection closes, so working on the
        // originals would show up as changed bytes.
        const QByteArray principal = [&] {
            QFile f(ruta);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QByteArray wal = [&] {
            QFile f(ruta + QStringLiteral("-wal"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        {
            // The inner block matters: `base` has to be destroyed before the test can expect its
            // copies to be gone.
            BaseDeDatos base = Extraccion::abrirPublico(ruta);
            QVERIFY(base);
            QVERIFY(!base.copia().isEmpty());
            QVERIFY(base.copia().startsWith(Extraccion::carpetaDeCopias() + QLatin1Char('/')));
            QVERIFY(base.copia().endsWith(QStringLiteral("-sms.db")));
            QVERIFY(QFileInfo::exists(base.copia() + QStringLiteral("-wal")));
            const auto filas = Extraccion::filasPublicas(base, QStringLiteral("SELECT x FROM t ORDER BY rowid"));
            QCOMPARE(filas, (QList<QStringList>{{"en el fichero"}, {"solo en el wal"}}));
        }
        // The handle took its copies with it, and the unpacked files are untouched.
        QTRY_COMPARE(copiasVivas(), QStringList());
        QFile f(ruta), w(ruta + QStringLiteral("-wal"));
        QVERIFY(f.open(QIODevice::ReadOnly) && w.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), principal);
        QCOMPARE(w.readAll(), wal);
    }

    // What a killed run left goes; what a live run holds, in this process or
    // in another, stays.
    void restosDeCorridasMuertas()
    {
        const QString dentro = Entorno::temporalEnDisco();
        CarpetaDeTrabajo viva(QStringLiteral("extraccion"));
        QVERIFY(viva.valida());
        QVERIFY(viva.ruta().startsWith(dentro + QStringLiteral("/extraccion-")));
        // With the owner's bits masked out nothing may remain, so group and others have no access.
        // Qt reports owner and current user as separate flags, hence both sets in the mask.
        QCOMPARE(QFileInfo(viva.ruta()).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                                           | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::Permissions());
        QVERIFY(CopiaDePrueba::fichero(viva.ruta() + QStringLiteral("/zurano-extraccion/sms.db")));
        // From here on four leftovers are planted that nobody holds: two folders, a loose file and
        // a link. They make up the 4 that the first sweep must report.
        QVERIFY(CopiaDePrueba::fichero(dentro + QStringLiteral("/extraccion-Ab12Cd/zurano-extraccion/sms.db")));
        QVERIFY(CopiaDePrueba::fichero(dentro + QStringLiteral("/zurano-bd-x1y2z3/A-sms.db-wal")));
        QVERIFY(CopiaDePrueba::fichero(dentro + QStringLiteral("/suelto")));
        // A link is removed, never followed.
        const QString fuera = banco->raiz() + QStringLiteral("/fuera");
        QVERIFY(CopiaDePrueba::fichero(fuera + QStringLiteral("/mio.txt")));
        QVERIFY(QFile::link(fuera, dentro + QStringLiteral("/enlace")));
        // Another process holds this one, until it is killed.
        const QString ajena = dentro + QStringLiteral("/descarga-Qw34Er");
        QVERIFY(CopiaDePrueba::fichero(ajena + QStringLiteral("/bz.zip")));
        QProcess otro;
        // One process that holds the lock itself, as a run of another instance would.
        otro.start(QStringLiteral("python3"),
                   {QStringLiteral("-c"), QStringLiteral("import fcntl, os, sys, time\n"
                                                         "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                                                         "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                                         "print('ya', flush=True)\n"
                                                         "time.sleep(600)\n"),
                    ajena});
        QVERIFY(otro.waitForStarted());
        // The child prints only after it has taken the lock, so waiting for output, not just for
        // the start, makes sure that the folder is held before the sweep runs.
        QTRY_VERIFY_WITH_TIMEOUT(otro.canReadLine() || otro.waitForReadyRead(100), 30000);

        QCOMPARE(CarpetaDeTrabajo::limpiarRestos(), 4);
        QStringList quedan = QDir(dentro).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        quedan.sort();
        QCOMPARE(quedan, (QStringList{QStringLiteral("descarga-Qw34Er"), QFileInfo(viva.ruta()).fileName()}));
        QVERIFY(QFileInfo::exists(viva.ruta() + QStringLiteral("/zurano-extraccion/sms.db")));
        QVERIFY(QFileInfo::exists(fuera + QStringLiteral("/mio.txt")));

        otro.kill();
        // The kernel drops an flock lock when its process ends, so the end is awaited first. The
        // next sweep then takes just that one folder, as `viva` is still held here.
        QVERIFY(otro.waitForFinished());
        QCOMPARE(CarpetaDeTrabajo::limpiarRestos(), 1);
        viva.borrar();
        QTRY_COMPARE(QDir(dentro).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A child started for a work folder holds it while it lives, even once
    // this process has let go of it (as a killed one does); a child started
    // for nothing holds nothing.
    void losHijosSostienenSuCarpeta()
    {
        CarpetaDeTrabajo carpeta(QStringLiteral("extraccion"));
        QVERIFY(carpeta.valida());
        const QString ruta = carpeta.ruta();
        Ejecutor suyo;
        Ejecutor ajeno;
        bool acaboSuyo = false;
        bool acaboAjeno = false;
        {
            // This object is in force only inside the block: the first child starts under it and
            // the second after it has gone. That is the one difference between the two children.
            const CarpetaDeTrabajo::ParaSusHijos paraElHijo(carpeta);
            suyo.lanzar(QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, {}, [&](int) { acaboSuyo = true; });
        }
        ajeno.lanzar(QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, {}, [&](int) { acaboAjeno = true; });
        QVERIFY(suyo.enMarcha() && ajeno.enMarcha());
        // This process lets go without deleting the folder, so from here on only the first child
        // can keep the sweep away from it.
        carpeta.soltar();

        QCOMPARE(CarpetaDeTrabajo::limpiarRestos(), 0);
        QVERIFY(QFileInfo(ruta).isDir());
        // Once the first child has ended, the sweep must take the folder even though the second is
        // still running, which shows that the second holds nothing.
        suyo.cancelar();
        QTRY_VERIFY(acaboSuyo);
        QCOMPARE(CarpetaDeTrabajo::limpiarRestos(), 1);
        QVERIFY(!QFileInfo::exists(ruta));
        // The callbacks write to local variables by reference, so both children must have reported
        // their end before the test returns.
        ajeno.cancelar();
        QTRY_VERIFY(acaboAjeno);
    }

    // The room counted before a backup is opened is never less than what
    // its copy really takes on the disk it goes to (each file and folder in
    // whole blocks, a sparse file written whole, the catalogue's copies), nor
    // much more.
    void sitioParaAbrir_data()
    {
        QTest::addColumn<int>("ficheros");
        QTest::addColumn<int>("bytes");          // each
        QTest::addColumn<int>("catalogo");       // bytes of Manifest.db
        QTest::addColumn<qint64>("disperso");    // a sparse file of this size besides, 0 for none
        // On a disk with blocks of 4,096 bytes these files hold 192,000 bytes but occupy
        // 12,288,000, so a count that only added up sizes would fall far short.
        QTest::newRow("3.000 ficheros de 64 B") << 3000 << 64 << 65536 << qint64(0);
        // Here the catalogue's 3 MiB dwarf the 10,000 bytes of files, so leaving out its copies
        // would be noticed.
        QTest::newRow("un catálogo grande") << 10 << 1000 << 3 * 1024 * 1024 << qint64(0);
        QTest::newRow("un fichero disperso") << 2 << 100 << 4096 << qint64(8) * 1024 * 1024;
    }

    void sitioParaAbrir()
    {
        QFETCH(int, ficheros);
        QFETCH(int, bytes);
        QFETCH(int, catalogo);
        QFETCH(qint64, disperso);
        QVERIFY(CopiaDePrueba::copiaDeMuchos(copia(), ficheros, bytes, catalogo));
        if (disperso > 0) {
            QFile hueco(copia() + QStringLiteral("/5e/5e0d7e5fb2ce288813306e4d4636395e047a3d28"));
            QVERIFY(CopiaDePrueba::fichero(hueco.fileName(), "x"));
            // resize() lengthens the file without writing data, so where the disk supports it the
            // 8 MiB file occupies next to nothing until it is copied in full.
            QVERIFY(hueco.resize(disperso));
        }
        const auto disco = CarpetaDeTrabajo::disco();
        QVERIFY(disco);
        // The block size is that of the disk where work folders go, since that is where the copy
        // takes its room, not where the backup lies.
        const qint64 contado = Extraccion::sitioParaAbrir(copia(), disco->bloque);

        const QString escrita = Entorno::temporalEnDisco() + QStringLiteral("/espias-prueba");
        // A copy is really written to that disk and its use measured, so the count is held against
        // a fact and not against a second estimate.
        QVERIFY(CopiaDePrueba::escribirComoAlDescifrar(copia(), escrita));
        const qint64 ocupa = CopiaDePrueba::ocupado(escrita);
        QVERIFY2(contado >= ocupa, qPrintable(QStringLiteral("contado %1, ocupa %2").arg(contado).arg(ocupa)));
        // A disk that keeps small files inside its own records (btrfs) takes
        // less than a block for each: there the count is only on the safe side.
        const QString pequeno = escrita + QStringLiteral("/Info.plist");
        if (CopiaDePrueba::ocupado(pequeno) >= disco->bloque)
            QVERIFY2(contado <= ocupa + ocupa / 4 + 65536,
                     qPrintable(QStringLiteral("contado %1, ocupa %2").arg(contado).arg(ocupa)));
    }

    void sinCopiaSeAbreEnSitioInmutable()
    {
        const QString ruta = copia() + QStringLiteral("/sms.db");
        QVERIFY(CopiaDePrueba::crearConWal(ruta, {QStringLiteral("CREATE TABLE t (x TEXT)"),
                                                  QStringLiteral("INSERT INTO t VALUES ('fichero')")},
                                           {QStringLiteral("INSERT INTO t VALUES ('wal')")}));
        // With no room for copies, the file is read where it is, without its
        // log, and the run is told.
        QVERIFY(CopiaDePrueba::fichero(banco->raiz() + QStringLiteral("/sin-sitio")));
        // A plain file named sin-sitio stands where the parent folder would have to be, so no work
        // folder can be made under it.
        Entorno::ponerTemporalEnDisco(banco->raiz() + QStringLiteral("/sin-sitio/trabajo"));
        Extraccion::Vigia vigia;
        // The watcher has to be in force before the database is opened, because the opening is
        // what adds to its count and its notices.
        const Extraccion::ConVigia conVigia(vigia);
        BaseDeDatos base = Extraccion::abrirPublico(ruta);
        QVERIFY(base);
        // An empty copia() means that the original itself was opened. That is why the query below
        // finds only the row of the main file.
        QVERIFY(base.copia().isEmpty());
        QCOMPARE(vigia.basesSinCambios, 1);
        QCOMPARE(vigia.avisos.size(), 1);
        QCOMPARE(Extraccion::filasPublicas(base, QStringLiteral("SELECT x FROM t")), (QList<QStringList>{{"fichero"}}));
        base.cerrar();
        // The log must still have its content after closing, which shows that reading in place did
        // not merge it.
        QVERIFY(QFileInfo(ruta + QStringLiteral("-wal")).size() > 0);
    }

    void filasComoTexto()
    {
        const QString ruta = copia() + QStringLiteral("/datos.db");
        // NULL and empty text both become an empty string. The blob 66 ff 6f is read as UTF-8,
        // where ff is invalid and turns into U+FFFD, and 1e300 comes out in SQLite's own form.
        QVERIFY(CopiaDePrueba::crear(ruta, {QStringLiteral("CREATE TABLE t (a, b, c, d)"),
                                            QStringLiteral("INSERT INTO t VALUES (NULL, 42, 12.5, 'ñandú')"),
                                            QStringLiteral("INSERT INTO t VALUES (X'66ff6f', -1, 1e300, '')")}));
        BaseDeDatos base = Extraccion::abrirPublico(ruta);
        QVERIFY(base);
        const auto filas = Extraccion::filasPublicas(base, QStringLiteral("SELECT a, b, c, d FROM t ORDER BY rowid"));
        QCOMPARE(filas, (QList<QStringList>{{"", "42", "12.5", "ñandú"},
                                            {QStringLiteral("f\uFFFDo"), "-1", "1.0e+300", ""}}));
        // A table that is not there reads as a table without rows.
        QCOMPARE(Extraccion::filasPublicas(base, QStringLiteral("SELECT * FROM no_existe")), QList<QStringList>());
        // A query that matches nothing gives the same empty list as one that fails, so callers
        // cannot tell the two apart by the rows.
        QCOMPARE(Extraccion::filasPublicas(base, QStringLiteral("SELECT * FROM t WHERE 0")), QList<QStringList>());
    }

    void parametrosEnlazados()
    {
        const QString ruta = copia() + QStringLiteral("/datos.db");
        QVERIFY(CopiaDePrueba::crear(ruta, {QStringLiteral("CREATE TABLE t (nombre TEXT)"),
                                            QStringLiteral("INSERT INTO t VALUES ('Ana'), ('Luis')")}));
        BaseDeDatos base = Extraccion::abrirPublico(ruta);
        // Bound to ?1, the whole string is a single value to compare with and matches no name.
        // Pasted into the SQL, its OR would make the condition true for both rows.
        const QString malicioso = QStringLiteral("x' OR '1'='1");
        QCOMPARE(Extraccion::filasPublicas(base, QStringLiteral("SELECT nombre FROM t WHERE nombre = ?1"), {malicioso}),
                 QList<QStringList>());
        QCOMPARE(Extraccion::filasPublicas(base, QStringLiteral("SELECT nombre FROM t WHERE nombre = ?1"),
                                           {QStringLiteral("Luis")}),
                 (QList<QStringList>{{"Luis"}}));
    }

    void ficheroQueNoEsUnaBase()
    {
        const QString ruta = copia() + QStringLiteral("/roto.db");
        // SQLite looks at a file's header only when it is first used, so opening 4,096 letters z
        // may well succeed. The test asks only that the query gives no rows and that the copy goes
        // after cerrar().
        QVERIFY(CopiaDePrueba::fichero(ruta, QByteArray(4096, 'z')));
        BaseDeDatos base = Extraccion::abrirPublico(ruta);
        QCOMPARE(Extraccion::filasPublicas(base, QStringLiteral("SELECT * FROM sqlite_master")), QList<QStringList>());
        base.cerrar();
        QTRY_COMPARE(copiasVivas(), QStringList());
        QVERIFY(!Extraccion::abrirPublico(copia() + QStringLiteral("/no-existe.db")));
    }

    void escribir()
    {
        // Neither folder in this path exists yet, so the write has to create them.
        const QString fichero = copia() + QStringLiteral("/Mis datos/Sub/Notas.txt");
        QVERIFY(Extraccion::escribirPublico(QStringLiteral("uno\ndós"), fichero));
        QFile f(fichero);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The text is stored as UTF-8, with ó as the two bytes c3 b3, and with no byte order mark
        // or added line end.
        QCOMPARE(f.readAll(), QByteArray("uno\nd\xc3\xb3s"));
        f.close();
        // An empty text is still written: the earlier content is replaced by a file of size 0, not
        // left in place.
        QVERIFY(Extraccion::escribirPublico(QString(), fichero));
        QCOMPARE(QFileInfo(fichero).size(), 0);

        // A folder in the way: not written, and said so.
        QVERIFY(QDir().mkpath(copia() + QStringLiteral("/Mis datos/Carpeta.txt")));
        QVERIFY(!Extraccion::escribirPublico(QStringLiteral("x"), copia() + QStringLiteral("/Mis datos/Carpeta.txt")));
        // Nothing half-written is left beside it, and what is written is the person's alone.
        QCOMPARE(QDir(copia() + QStringLiteral("/Mis datos")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"Carpeta.txt", "Sub"}));
        QCOMPARE(QFileInfo(fichero).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
};

// Runs under QCoreApplication, so no display is needed, yet there is an event loop for the process
// signals and the QTRY waits. The .moc include is needed because the Q_OBJECT class is declared in
// a .cpp file.
QTEST_GUILESS_MAIN(PruebaAccesoBase)
#include "tst_accesobase.moc"
